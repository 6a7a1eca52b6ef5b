#!/usr/bin/env bash
# The real game in a real X window, in the player's language and with keys of
# the player's own, on a machine with only the C.UTF-8 locale generated:
#   1. with LANG=C, LANG=ja_JP.UTF-8 and LANG=en_US.UTF-8 the title is the
#      expected Japanese or English picture (expected/ja, expected/en);
#   2. O opens the options screen; real key presses go down to the keyboard
#      keys, down to jump, choose it and press Space: the settings file holds
#      the binding at once; Escape twice goes back to the title, and does not
#      end the game;
#   3. X no longer starts the game and Space does; in play X does not jump
#      and Space does;
#   4. --replay of a run recorded before keys could be bound (X jumping) ends
#      as it was recorded, with Space bound.
#
# Usage: run_options_window_test.sh <spellrun> <recording> [artefact folder]
# Keys are held for at least 150 ms (a pass is 17 ms); every check polls
# screenshots until it holds or its time runs out. A failing run leaves its
# screenshots and the game's output in the artefact folder.
# Exit 0 pass, 1 fail, 77 skipped (a tool is missing).
set -uo pipefail

usage="usage: run_options_window_test.sh <spellrun> <recording> [artefact folder]"
game=${1:?$usage}
recording=${2:?$usage}
artefacts=${3:-$(dirname "$game")/options-window-test-artifacts}
expected=$(cd "$(dirname "$0")" && pwd)/expected

source "$(dirname "$0")/session.sh"
RequireTools Xvfb xdotool xwd convert compare
[[ -x $game ]] || { echo "FAIL: no game at $game"; exit 1; }

BeginSession
settings=$XDG_CONFIG_HOME/spellrun/settings
# The language comes from LANG alone here.
unset LANGUAGE LC_ALL LC_MESSAGES

shotNumber=0

Screenshot() {  # name: sets shot
  shotNumber=$((shotNumber + 1))
  shot=$artefacts/$(printf '%03d' "$shotNumber")-$1.xwd
  xwd -silent -id "$window" >"$shot" || Fail "cannot take a screenshot"
}

IsColour() {  # image x y r g b: within 40 on every channel
  local r g b
  read -r r g b <<<"$(convert "xwd:$1" -format \
    "%[fx:round(255*p{$2,$3}.r)] %[fx:round(255*p{$2,$3}.g)] %[fx:round(255*p{$2,$3}.b)]" info:)"
  [[ -n $b ]] && ((r - $4 < 40 && $4 - r < 40 && g - $5 < 40 && $5 - g < 40 &&
    b - $6 < 40 && $6 - b < 40))
}

# Pixels that differ by more than 15 % from an expected picture.
Differing() {  # expected.png shot
  compare -metric AE -fuzz 15% "$1" "xwd:$2" null: 2>&1 >/dev/null |
    awk '/^[0-9.e+]+$/ {printf "%d", $1 + 0; found = 1} END {if (!found) print -1}'
}

# The options screen's band behind the chosen row: row r spans y 114 + 40 r
# to 154 + 40 r from x 100.
Chosen() { IsColour "$1" 105 $((134 + 40 * $2)) 40 70 150; }

# Stage 1 shows the green health bar at (10, 8).
Playing() { IsColour "$1" 10 8 0 255 0; }

# The mean height of the wizard's robe blue, which nothing else in stage 1
# draws.
WizardY() {  # image
  convert "xwd:$1" -alpha off -fuzz 4% -fill black +opaque '#4274E2' \
    -fill white -opaque '#4274E2' -transparent black sparse-color:- | tr ' ' '\n' |
    awk -F, 'NF >= 2 {n++; s += $2} END {printf "%d\n", (n > 20 ? s / n : -1)}'
}

WaitFor() {  # what seconds check [argument]: polls screenshots until check holds
  local what=$1 seconds=$2 check=$3
  local deadline=$((SECONDS + seconds))
  while :; do
    Screenshot "$what"
    "$check" "$shot" "${@:4}" && return 0
    ((SECONDS < deadline)) || Fail "$what: not within $seconds s"
    sleep 0.2
  done
}

Press() {  # key [times]
  for _ in $(seq "${2:-1}"); do
    Hold "$1" 0.15
    sleep 0.15
  done
}

Quit() {  # a tap of Escape ends the game with 0
  xdotool key --delay 12 Escape
  WaitForExit 30
  ((exitCode == 0)) || Fail "the game ended with exit code $exitCode"
}

StartXvfb "$artefacts/xvfb.log" "$work"

# --- 1. the title in each language ---------------------------------------------

for lang in C ja_JP.UTF-8 en_US.UTF-8; do
  picture=$expected/ja/title.png
  [[ $lang == en_US.UTF-8 ]] && picture=$expected/en/title.png
  export LANG=$lang
  StartGame "title-$lang"
  TitleAsExpected() { (($(Differing "$picture" "$1") == 0)); }
  WaitFor "title-$lang" 60 TitleAsExpected
  Log "LANG=$lang: the title is $(basename "$(dirname "$picture")")/title.png"
  Quit
done

# --- 2. jump bound to Space through the options screen --------------------------

export LANG=C
StartGame options
TitleAsExpected() { (($(Differing "$expected/ja/title.png" "$1") == 0)); }
WaitFor title 60 TitleAsExpected
Press o
WaitFor options 30 Chosen 0
Press Down 7
WaitFor keyboard-keys-row 30 Chosen 7
Press Return
WaitFor keys-page 30 Chosen 0
Press Down 4
WaitFor jump-row 30 Chosen 4
Press Return
sleep 0.5
Press space
deadline=$((SECONDS + 10))
until grep -qx 'key-jump Space' "$settings" 2>/dev/null; do
  ((SECONDS < deadline)) || Fail "the settings file does not hold key-jump Space: $(cat "$settings" 2>&1)"
  sleep 0.2
done
Log "Space is bound to jump, and the settings file says so at once"
Press Escape
WaitFor main-page 30 Chosen 7
Hold Escape 0.5  # held on after it leaves the screen: the game goes on
sleep 0.5
NoBand() { ! Chosen "$1" 7; }
WaitFor back-to-title 30 NoBand
Running "$gamePid" || Fail "Escape that left the options screen ended the game"
Log "Escape leaves the keys page, then the options screen, and the game goes on"

# --- 3. Space starts and jumps; X does neither ---------------------------------

Hold x 0.3
sleep 1
Screenshot x-on-title
Playing "$shot" && Fail "X still starts the game"
NotPlaying() { ! Playing "$1"; }
WaitFor still-title 5 NotPlaying
deadline=$((SECONDS + 30))
nextPress=0
while :; do
  if ((SECONDS >= nextPress)); then
    Hold space 0.2
    nextPress=$((SECONDS + 5))
  fi
  Screenshot start
  Playing "$shot" && break
  ((SECONDS < deadline)) || Fail "Space did not start the game"
  sleep 0.2
done
sleep 1.5  # the wizard lands from a jump Space may have begun
Screenshot standing
standing=$(WizardY "$shot")
((standing > 0)) || Fail "no wizard on screen"

# The highest the wizard gets while a key is held. The screenshots are only
# taken while the key is down and measured after it is let go, so a busy
# machine, slow to measure, still sees the whole of a jump.
Highest() {  # key seconds
  local top=10000 y shots=()
  xdotool keydown "$1"
  local deadline=$((SECONDS + $2))
  while ((SECONDS < deadline)); do
    Screenshot "hold-$1"
    shots+=("$shot")
  done
  xdotool keyup "$1"
  for shot in "${shots[@]}"; do
    y=$(WizardY "$shot")
    ((y > 0 && y < top)) && top=$y
  done
  echo "$top"
}
withX=$(Highest x 2)
((withX >= standing - 3)) || Fail "X jumped (the wizard rose from y $standing to $withX)"
sleep 0.5
withSpace=$(Highest space 2)
((withSpace < standing - 20)) || Fail "Space did not jump (the wizard stayed at y $withSpace, standing at $standing)"
Log "in play X does not jump (y $standing, $withX held) and Space does (up to y $withSpace)"
Quit
grep -qx 'key-jump Space' "$settings" || Fail "the settings file lost key-jump Space"

# --- 4. a run recorded before keys could be bound --------------------------------

StartGame replay --replay "$recording"
WaitForExit 120
((exitCode == 0)) || Fail "the replay ended with exit code $exitCode"
grep -q 'replay ended as the run did' "$artefacts/replay.log" ||
  Fail "the replay did not end as recorded: $(grep replay "$artefacts/replay.log")"
Log "--replay of a run recorded with X jumping ends as recorded, Space bound"

Log "PASS"
