#!/usr/bin/env bash
# The real game in a real X window. Starts its own Xvfb, runs the spellrun
# binary there and plays it with real key events (XTEST, through xdotool):
#   1. the title screen matches expected/title.png (within a tolerance), and
#      the window carries the application icon (_NET_WM_ICON is graph/icon.png);
#   2. X starts stage 1: the health and cooldown bars appear;
#   3. S casts: a fire shot flies ahead of the wizard and the cooldown bar
#      empties;
#   4. Right (with X held, to hop over the first step) scrolls the view while
#      the wizard stays at the scroll line, near x 450;
#   5. a tap of Escape, shorter than a pass, ends the game with exit code 0;
#   6. a second run: closing the window (WM_DELETE_WINDOW, as a window
#      manager's close button sends it) ends the game with exit code 0;
#   7. a run recorded with --record, paused and resumed with P on the way:
#      the paused picture is dimmed and still, the recording ends as the run;
#   8. --replay plays it back in the window to the same end, and the
#      headless play-test tool does too;
#   9. the command line: a bad option or a bad recording exits 2 before any
#      window, and runs without a display choice say nothing of settings.
# The player's own files (recordings, settings) have a test of their own:
# run_player_files_test.sh.
#
# Usage: run_window_test.sh <spellrun> <close-window helper> [artefact folder]
#                           [spellrun_playtest]
#
# The game samples the keyboard once per pass, so every key is held for at
# least 200 ms, and presses that may fall on a stalled pass are repeated.
# Every check polls screenshots until it holds or its time runs out, so a slow
# or loaded machine only makes the test take longer. A failing run leaves its
# screenshots (PNG) and the game's output in the artefact folder; a passing
# run leaves nothing. After a deliberate change to the title screen, copy the
# artefact title.png over expected/title.png.
#
# Exit 0 pass, 1 fail, 77 skipped (a tool is missing).
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
game=${1:?usage: run_window_test.sh <spellrun> <close-window helper> [artefact folder]}
closeWindow=${2:?usage: run_window_test.sh <spellrun> <close-window helper> [artefact folder]}
artefacts=${3:-$(dirname "$game")/window-test-artifacts}
playtest=${4:-$(dirname "$game")/tools/playtest/spellrun_playtest}
expectedTitle=$here/expected/title.png

source "$here/session.sh"
RequireTools Xvfb xdotool xwd xprop convert compare identify
[[ -x $game ]] || { echo "FAIL: no game at $game"; exit 1; }
[[ -x $closeWindow ]] || { echo "FAIL: no close-window helper at $closeWindow"; exit 1; }

mkdir -p "$artefacts"
rm -f "$artefacts"/*.xwd "$artefacts"/*.png "$artefacts"/*.log
work=$(mktemp -d)
# The game remembers its display choices; keep them out of the user's own.
export XDG_CONFIG_HOME=$work/config


xvfbPid=""
gamePid=""
tapperPid=""
shotNumber=0

CleanUp() {
  local status=$?
  trap - EXIT INT TERM
  StopProcess "$tapperPid"
  StopProcess "$gamePid"
  StopProcess "$xvfbPid"
  rm -rf "$work"
  if [[ $status -eq 0 ]]; then
    rm -f "$artefacts"/*.xwd "$artefacts"/*.png "$artefacts"/*.log
    rmdir "$artefacts" 2>/dev/null
  else
    # Of each step's polled screenshots, the first and the last five.
    local step files i
    for step in $(find "$artefacts" -name '*.xwd' -printf '%f\n' | sed 's/^[0-9]*-//; s/\.xwd$//' | sort -u); do
      files=("$artefacts"/[0-9][0-9][0-9]-"$step".xwd)
      for ((i = 1; i < ${#files[@]} - 5; i++)); do rm -f "${files[i]}"; done
    done
    for xwd in "$artefacts"/*.xwd; do
      [[ -e $xwd ]] && convert "xwd:$xwd" "${xwd%.xwd}.png" 2>/dev/null && rm -f "$xwd"
    done
    echo "Screenshots and the game's output are in $artefacts"
  fi
  exit "$status"
}
TrapCleanUp

# --- X server ---------------------------------------------------------------

StartXvfb "$artefacts/xvfb.log" "$work"

# --- the game ---------------------------------------------------------------

window=""

# --- screenshots and what is in them ----------------------------------------

shot=""

Screenshot() {  # name: sets shot to a new screenshot of the window
  shotNumber=$((shotNumber + 1))
  shot=$artefacts/$(printf '%03d' "$shotNumber")-$1.xwd
  xwd -silent -id "$window" >"$shot" || Fail "cannot take a screenshot"
}

Rgb() {  # image x y: "r g b", 0 to 255
  convert "xwd:$1" -format "%[fx:round(255*p{$2,$3}.r)] %[fx:round(255*p{$2,$3}.g)] %[fx:round(255*p{$2,$3}.b)]" info:
}

IsColour() {  # image x y r g b: within 40 on every channel
  local r g b
  read -r r g b <<<"$(Rgb "$1" "$2" "$3")"
  [[ -n $b ]] && ((r - $4 < 40 && $4 - r < 40 && g - $5 < 40 && $5 - g < 40 &&
    b - $6 < 40 && $6 - b < 40))
}

Differing() {  # image-a image-b [geometry]: pixels that differ by more than 15 %
  local a=$1 b=$2
  if [[ -n ${3:-} ]]; then
    a="${a}[$3]" b="${b}[$3]"
  fi
  compare -metric AE -fuzz 15% "$a" "$b" null: 2>&1 >/dev/null |
    awk '/^[0-9.e+]+$/ {printf "%d", $1 + 0; found = 1} END {if (!found) print -1}'
}

# Pixels within a region (geometry) that match a colour within a fuzz.
CountColour() {  # image geometry colour fuzz
  convert "xwd:$1" -crop "$2" +repage -alpha off -fuzz "$4" -fill black +opaque "$3" \
    -fill white -opaque "$3" -format '%[fx:round(mean*w*h)]' info:
}

# The wizard's robe blue is drawn by nothing else in stage 1; its pixels say
# where the wizard is. Prints "count mean-x".
Wizard() {  # image
  convert "xwd:$1" -alpha off -fuzz 4% -fill black +opaque '#4274E2' \
    -fill white -opaque '#4274E2' -transparent black sparse-color:- | tr ' ' '\n' |
    awk -F, 'NF >= 2 {n++; s += $1} END {printf "%d %d\n", n, n ? s / n : -1}'
}

# --- 1. the title screen ----------------------------------------------------

StartGame game1
Log "waiting for the title screen"
# Whole picture: at most 2 % of the pixels differ by more than 15 %. The
# prompt's box on its own: at most 2 %, a quarter of the text's own pixels,
# so a missing or misplaced text fails.
titleAllowed=$((900 * 640 * 2 / 100))
promptBox=360x70+190+465
promptAllowed=$((360 * 70 * 2 / 100))
deadline=$((SECONDS + 60))
while :; do
  Screenshot title
  whole=$(Differing "$expectedTitle" "xwd:$shot")
  prompt=$(Differing "$expectedTitle" "xwd:$shot" "$promptBox")
  if ((whole >= 0 && whole <= titleAllowed && prompt >= 0 && prompt <= promptAllowed)); then
    break
  fi
  ((SECONDS < deadline)) || Fail "title screen: $whole pixels differ (at most $titleAllowed), $prompt in the prompt (at most $promptAllowed)"
  sleep 0.3
done
Log "title screen matches: $whole pixels differ, $prompt in the prompt"

# _NET_WM_ICON: width, height, then one ARGB number per pixel, row by row.
# Its size and a few pixels across it must be those of the application icon
# (where the icon is see-through, only the alpha is compared).
appIcon=$(dirname "$game")/graph/icon.png
[[ -f $appIcon ]] || Fail "no application icon at $appIcon"
xprop -len 67108864 -notype -id "$window" 32c _NET_WM_ICON | sed 's/^[^=]*= //' | tr -d ' ' |
  tr ',' '\n' >"$work/icon"
read -r iconW iconH <<<"$(identify -format '%w %h' "$appIcon")"
[[ $(sed -n 1p "$work/icon") == "$iconW" && $(sed -n 2p "$work/icon") == "$iconH" ]] ||
  Fail "the window has no ${iconW}x$iconH icon (_NET_WM_ICON: $(head -c 80 "$work/icon" | tr '\n' ' '))"
for point in "0 0" "$((iconW / 2)) $((iconH / 2))" "$((iconW / 3)) $((iconH * 2 / 3))" \
  "$((iconW * 3 / 4)) $((iconH / 4))" "$((iconW - 1)) $((iconH - 1))"; do
  read -r x y <<<"$point"
  read -r a r g b <<<"$(convert "$appIcon" -format \
    "%[fx:round(255*p{$x,$y}.a)] %[fx:round(255*p{$x,$y}.r)] %[fx:round(255*p{$x,$y}.g)] %[fx:round(255*p{$x,$y}.b)]" info:)"
  actual=$(sed -n "$((3 + y * iconW + x))p" "$work/icon")
  [[ -n $actual ]] || Fail "the window icon has no pixel ($x, $y)"
  if ((a == 0)); then
    (((actual >> 24) == 0)) || Fail "window icon pixel ($x, $y) is not see-through"
  else
    ((actual == (a << 24 | r << 16 | g << 8 | b))) ||
      Fail "window icon pixel ($x, $y) is $(printf '%08X' "$actual"), the icon has $(printf '%02X%02X%02X%02X' "$a" "$r" "$g" "$b")"
  fi
done
Log "the window carries the ${iconW}x$iconH application icon"

# --- 2. X starts stage 1 ----------------------------------------------------

# Stage 1 shows the full green health bar at (10, 8) and the full yellow
# cooldown bar at (5, 28); the title screen is black there.
Playing() { IsColour "$1" 10 8 0 255 0 && IsColour "$1" 5 28 255 255 0; }

deadline=$((SECONDS + 60))
nextPress=0
while :; do
  if ((SECONDS >= nextPress)); then
    Hold x 0.2  # again every 5 s, in case a stalled pass missed it
    nextPress=$((SECONDS + 5))
  fi
  Screenshot start
  Playing "$shot" && break
  ((SECONDS < deadline)) || Fail "X did not start stage 1 (no health bar at (10, 8))"
  sleep 0.2
done
Log "stage 1 is playing"
sleep 0.5  # let the wizard land from a jump that X may have started

# --- 3. S casts a fire shot -------------------------------------------------

# The wizard stands at x 100 facing right on flat ground. The fire shot's red
# is counted in the band ahead of him (a whole shot has about 160 such
# pixels); a cast also empties the cooldown bar, which refills over 20
# passes, so (56, 28) is not yellow for a moment.
Screenshot before-cast
read -r robe wizardX <<<"$(Wizard "$shot")"
((robe > 100 && wizardX > 60 && wizardX < 140)) || Fail "the wizard is not at x 100 ($robe robe pixels at x $wizardX)"
shotBand=750x140+140+380
fireRed='#E2343A'
redBefore=$(CountColour "$shot" "$shotBand" "$fireRed" 6%)

# Tap S in the background, one press in 500 ms (a cooldown lasts 333 ms),
# until the flag file goes.
touch "$work/tapping"
(
  while [[ -e $work/tapping ]]; do
    Hold s 0.2
    sleep 0.3
  done
) &
tapperPid=$!
deadline=$((SECONDS + 30))
while :; do
  Screenshot cast
  red=$(CountColour "$shot" "$shotBand" "$fireRed" 6%)
  if ((red >= redBefore + 100)) && ! IsColour "$shot" 56 28 255 255 0; then
    break
  fi
  ((SECONDS < deadline)) || Fail "S cast nothing (fire red ahead: $red, before: $redBefore; or the cooldown bar stayed full)"
  sleep 0.1
done
rm -f "$work/tapping"
wait "$tapperPid"
tapperPid=""
Log "S cast a fire shot: $red red pixels ahead (before: $redBefore), cooldown bar partly empty"

# --- 4. Right scrolls the view ----------------------------------------------

# The camera follows once the wizard is 450 pixels into the view. A one-tile
# step at x 384 stands in the way, so X is held too and he hops over it.
# Passes when two screenshots some time apart both show the wizard near
# x 450 and their ground rows (y 448 to 640) differ from each other and from
# the start of the stage in more than 4 % of the pixels (a walking enemy and
# the wizard himself change about 1 %).
Screenshot before-scroll
unscrolled=$shot
groundBox=900x192+0+448
groundAllowed=$((900 * 192 * 4 / 100))
xdotool keydown Right
xdotool keydown x
previous=""
previousTime=0
deadline=$((SECONDS + 60))
while :; do
  Screenshot scroll
  read -r robe wizardX <<<"$(Wizard "$shot")"
  moved=$(Differing "xwd:$unscrolled" "xwd:$shot" "$groundBox")
  now=$(date +%s%N)
  if ((robe > 100 && wizardX >= 410 && wizardX <= 500 && moved > groundAllowed)); then
    if [[ -n $previous ]] && ((now - previousTime >= 300000000)); then
      since=$(Differing "xwd:$previous" "xwd:$shot" "$groundBox")
      ((since > groundAllowed)) && break
    fi
    if [[ -z $previous ]] || ((now - previousTime >= 300000000)); then
      previous=$shot
      previousTime=$now
    fi
  fi
  ((SECONDS < deadline)) || Fail "Right did not scroll the view (wizard at x $wizardX, $robe robe pixels; ground differs in $moved pixels)"
  sleep 0.1
done
xdotool keyup x
xdotool keyup Right
Log "Right scrolls: wizard at x $wizardX; the ground differs in $since pixels between two screenshots"

# --- 5. a tap of Escape quits with 0 -----------------------------------------

# Pressed and let go within a few milliseconds, between two passes of the
# game: a tap must not be lost.
xdotool key --delay 12 Escape
WaitForExit 30
((exitCode == 0)) || Fail "a tap of Escape ended the game with exit code $exitCode"
Log "a tap of Escape ended the game with exit code 0"

# --- 6. closing the window quits with 0 -------------------------------------

StartGame game2
deadline=$((SECONDS + 60))
while :; do
  Screenshot title2
  whole=$(Differing "$expectedTitle" "xwd:$shot")
  ((whole >= 0 && whole <= titleAllowed)) && break
  ((SECONDS < deadline)) || Fail "second run: no title screen ($whole pixels differ)"
  sleep 0.3
done
"$closeWindow" "$window" || Fail "could not send WM_DELETE_WINDOW to $window"
WaitForExit 30
((exitCode == 0)) || Fail "closing the window ended the game with exit code $exitCode"
Log "closing the window ended the game with exit code 0"

# --- 7. a recorded run, paused on the way -----------------------------------

StartGame game3 --record "$work/run.txt"
deadline=$((SECONDS + 60))
nextPress=0
while :; do
  if ((SECONDS >= nextPress)); then
    Hold x 0.2
    nextPress=$((SECONDS + 5))
  fi
  Screenshot record-start
  Playing "$shot" && break
  ((SECONDS < deadline)) || Fail "recording: X did not start stage 1"
  sleep 0.2
done
xdotool keydown Right
Hold x 0.3
sleep 1
xdotool keyup Right
Hold s 0.2

# P pauses: the bars dim (the health bar's green falls to about 105) and the
# picture stands still; P again goes on.
xdotool key --delay 12 p
deadline=$((SECONDS + 30))
while :; do
  Screenshot paused
  IsColour "$shot" 10 8 0 105 0 && break
  ((SECONDS < deadline)) || Fail "P did not pause (health bar at $(Rgb "xwd:$shot" 10 8))"
  sleep 0.2
done
pausedShot=$shot
sleep 1
Screenshot still-paused
still=$(Differing "xwd:$pausedShot" "xwd:$shot")
((still == 0)) || Fail "the paused picture changed in $still pixels within a second"
xdotool key --delay 12 p
deadline=$((SECONDS + 30))
while :; do
  Screenshot resumed
  Playing "$shot" && break
  ((SECONDS < deadline)) || Fail "P did not resume the play"
  sleep 0.2
done
Log "P paused the play (dimmed and still for a second) and P resumed it"
xdotool keydown Left
sleep 0.6
xdotool keyup Left
xdotool key --delay 12 Escape
WaitForExit 30
((exitCode == 0)) || Fail "the recording run ended with exit code $exitCode"
[[ $(head -n1 "$work/run.txt") == "spellrun replay 1" ]] || Fail "the recording has no version line"
grep -q '^start title$' "$work/run.txt" || Fail "the recording does not start at the title"
endLine=$(tail -n1 "$work/run.txt")
[[ $endLine =~ ^end\ [0-9]+\ [0-9a-f]{8}$ ]] || Fail "the recording does not end with its end line: $endLine"
cp "$work/run.txt" "$artefacts/run.txt"
Log "recorded: $(grep -c . "$work/run.txt") lines, $endLine"

# --- 8. the recording played back ---------------------------------------------

StartGame game4 --replay "$work/run.txt"
WaitForExit 120
((exitCode == 0)) || Fail "the replay ended with exit code $exitCode"
grep -q 'replay ended as the run did' "$artefacts/game4.log" ||
  Fail "the replay did not end as the run did: $(grep replay "$artefacts/game4.log")"
Log "--replay played the run back to the same end"
if [[ -x $playtest ]]; then
  "$playtest" --data "$(dirname "$game")" --replay "$work/run.txt" >"$artefacts/playtest.log" 2>&1 ||
    Fail "the headless play-back differs: $(head -n2 "$artefacts/playtest.log")"
  Log "the headless platform plays it to the same end too"
fi

# --- 9. the command line and the settings file -------------------------------

# Refused before any window: no display is even looked for.
for bad in "--bogus" "--window-scale 0" "--replay $work/nothing.txt" "--replay /dev/null"; do
  # shellcheck disable=SC2086
  DISPLAY= "$game" $bad >"$work/out" 2>"$work/err"
  status=$?
  ((status == 2)) || Fail "spellrun $bad exited with $status, not 2"
  [[ -s $work/err && ! -s $work/out ]] || Fail "spellrun $bad said nothing on stderr"
done
"$game" --version | grep -q '^spellrun [0-9]' || Fail "--version printed no version"
# Nothing was chosen in any run so far: no settings file, and not a word
# about one.
settings=$XDG_CONFIG_HOME/spellrun/settings
[[ ! -e $settings ]] || Fail "runs without a display choice wrote a settings file"
if grep -l settings "$artefacts"/game[0-9].log; then Fail "a first run spoke of settings"; fi
Log "bad options exit 2 before any window; runs without a choice leave no settings file"

Log "PASS"
