#!/usr/bin/env bash
# Stages of one's own with the installed package, as a player who is not
# root: the Debian package is made with cpack and unpacked into a scratch
# root (the installed game, read-only), and the game runs as a normal user
# (nobody, when the test runs as root) in a real X window:
#   1. `spellrun --edit mine`: a tile painted, its facts (F2: title, author,
#      look 2) set, Ctrl+S: the pair is in $XDG_DATA_HOME/spellrun/stages,
#      nothing in the installed data; two more stages make the set "pair"
#      (--edit pair/first, pair/second, looks 5 and 7, and its set.txt);
#   2. the title offers My stages (its line at the foot), M lists them, Enter
#      plays "mine" with its title over its start and its look's scenery;
#      Escape goes back to the list;
#   3. M, Down, Enter plays the set from its first stage (look 5) to its
#      second (look 7), the clear screen and back to the title;
#   4. `spellrun --export pair FILE` makes one tar archive, which tar lists;
#      `spellrun --import FILE` on a clean settings and data folder brings the
#      set back, and My stages lists and plays it;
#   5. `spellrun --edit 2` opens the installed stage, which cannot be saved
#      there, and Ctrl+S saves it as "hills" of one's own, with its look.
#
# Usage: run_own_stages_test.sh <build tree> [artefact folder]
# Exit 0 pass, 1 fail, 77 skipped (a tool is missing).
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=${1:?usage: run_own_stages_test.sh <build tree> [artefact folder]}
artefacts=${2:-$build/own-stages-test-artifacts}

source "$here/session.sh"
RequireTools Xvfb xdotool xwd convert cpack dpkg-deb tar

BeginSession
chmod 755 "$work"

# --- the installed package, and a player who is not root ---------------------

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/package" >"$artefacts/cpack.log" 2>&1 ||
  Fail "cpack could not make the package (see cpack.log)"
deb=$(ls "$work"/package/spellrun_*.deb 2>/dev/null | head -n1)
[[ -f $deb ]] || Fail "cpack made no spellrun_*.deb"
dpkg-deb -x "$deb" "$work/root" || Fail "the package cannot be unpacked"
installed=$work/root/usr/lib/spellrun
[[ -x $installed/spellrun ]] || Fail "the package holds no $installed/spellrun"
chmod -R a-w "$work/root"
before=$(find "$work/root" -type f -exec md5sum {} + | sort)

player=(env)
if [[ $(id -u) -eq 0 ]]; then
  player=(setpriv --reuid=65534 --regid=65534 --clear-groups env)
fi
MakeHome() {  # folder
  mkdir -p "$1"
  [[ $(id -u) -eq 0 ]] && chown 65534:65534 "$1"
  return 0
}
home=$work/home
MakeHome "$home"
# The game as the player starts it, with the player's own folders.
cat >"$work/spellrun" <<EOF
#!/bin/sh
exec ${player[*]} HOME="\$PLAYER_HOME" XDG_DATA_HOME="\$PLAYER_HOME/data" \
  XDG_CONFIG_HOME="\$PLAYER_HOME/config" LANG=en_US.UTF-8 SDL_AUDIODRIVER=dummy \
  DISPLAY="\$DISPLAY" "$installed/spellrun" "\$@"
EOF
chmod 755 "$work/spellrun"
game=$work/spellrun
export PLAYER_HOME=$home
stages=$home/data/spellrun/stages
Log "package $(basename "$deb") unpacked; the game runs as uid $([[ $(id -u) -eq 0 ]] && echo 65534 || id -u)"

Press() {  # key (xdotool's name, with modifiers)
  xdotool keydown "$1"
  sleep 0.15
  xdotool keyup "$1"
  sleep 0.15
}
TypeWord() {  # word
  local i
  for ((i = 0; i < ${#1}; i++)); do
    local c=${1:i:1}
    case $c in
      ' ') Press space ;;
      [A-Z]) Press "shift+${c,,}" ;;
      *) Press "$c" ;;
    esac
  done
}
Shot() {  # name
  xwd -id "$window" -silent | convert xwd:- "$artefacts/$1.png"
}
# The mean colour of a box of a screenshot, as "r g b" from 0 to 255.
Mean() {  # name x y width height
  convert "$artefacts/$1.png" -crop "$4x$5+$2+$3" -resize 1x1\! -depth 8 txt:- |
    sed -n 's/.*srgb(\([0-9]*\),\([0-9]*\),\([0-9]*\)).*/\1 \2 \3/p'
}
# How many pixels of a box are near white (a text drawn there).
WhitePixels() {  # name x y width height
  convert "$artefacts/$1.png" -crop "$4x$5+$2+$3" -fuzz 12% -fill black +opaque white \
    -fill white -opaque white -format '%[fx:int(mean*w*h+0.5)]' info:
}
Distance() {  # "r g b" "r g b"
  awk -v a="$1" -v b="$2" 'BEGIN { split(a, x); split(b, y);
    print int(sqrt((x[1]-y[1])^2 + (x[2]-y[2])^2 + (x[3]-y[3])^2)) }'
}
# Edits a stage in the editor: a tile in the sky, its facts, Ctrl+S, Escape.
MakeStage() {  # name title look
  StartGame "edit-${1//\//-}" --edit "$1"
  sleep 0.5
  xdotool mousemove --window "$window" $((612 + 3 * 18 + 9)) $((42 + 9)) click 1
  sleep 0.2
  xdotool mousemove --window "$window" $((7 * 32 + 16)) $((4 * 32 + 16)) click 1
  sleep 0.2
  Press F2
  TypeWord "$2"
  Press Down
  TypeWord "Ann"
  Press Down
  local i
  for ((i = 1; i < $3; i++)); do Press Right; done
  Press Return
  Press ctrl+s
  sleep 0.3
  Shot "edited-${1//\//-}"
  Press Escape
  WaitForExit 10
  ((exitCode == 0)) || Fail "the editor of $1 ended with $exitCode"
}

StartXvfb "$artefacts/xvfb.log" "$work"

# --- 1. stages made in the editor ---------------------------------------------

Log "1. --edit mine, pair/first, pair/second"
MakeStage mine "First light" 2
[[ -f $stages/stagemine.txt && -f $stages/enemyposmine.txt ]] ||
  Fail "--edit mine saved nothing in $stages"
grep -qx "/ title: First light" "$stages/stagemine.txt" &&
  grep -qx "/ author: Ann" "$stages/stagemine.txt" && grep -qx "/ look: 2" "$stages/stagemine.txt" ||
  Fail "the facts are not in stagemine.txt: $(head -5 "$stages/stagemine.txt" | tr '\n' '|')"
[[ $(grep -v '^/' "$stages/stagemine.txt" | sed -n 5p | cut -d, -f8) == 3 ]] ||
  Fail "the tile painted at row 4, column 7 is not in stagemine.txt"
MakeStage pair/first "Sand" 5
MakeStage pair/second "Fire" 7
printf 'title: A pair\nauthor: Ann\nstage: first\nstage: second\n' >"$stages/pair/set.txt"
[[ $(find "$work/root" -type f -exec md5sum {} + | sort) == "$before" ]] ||
  Fail "the installed files changed"
Log "saved: $(cd "$stages" && find . -type f | sort | tr '\n' ' ')"

# --- 2. My stages: the single stage to the clear screen ------------------------

# The clear screen: black but for its text, white, in the middle.
ClearScreen() {  # name
  local below
  below=$(Mean "$1" 0 360 900 280)
  [[ $(Distance "$below" "0 0 0") -lt 20 ]] && (($(WhitePixels "$1" 200 240 500 90) > 400))
}
# Holds Right until the clear screen shows.
PlayToTheClearScreen() {  # name, longest seconds
  xdotool keydown Right
  local deadline=$((SECONDS + $2)) shown=0
  while ((SECONDS < deadline)); do
    sleep 1
    Shot "$1-now"
    if ClearScreen "$1-now"; then
      shown=1
      break
    fi
  done
  xdotool keyup Right
  ((shown)) || Fail "$1: no clear screen within $2 s (see $1-now.png)"
  mv "$artefacts/$1-now.png" "$artefacts/$1-clear.png"
}

Log "2. My stages on the title; mine played with its title and look"
StartGame mine
sleep 1
Shot title
(($(WhitePixels title 200 608 500 30) > 100)) ||
  Fail "the title's foot shows no My stages line (see title.png)"
Press m
sleep 0.3
Shot list
(($(WhitePixels list 60 120 400 30) > 100)) || Fail "My stages lists nothing (see list.png)"
Press Return
sleep 0.6
Shot mine-start
(($(WhitePixels mine-start 300 58 300 40) > 100)) ||
  Fail "the stage's title is not over its start (see mine-start.png)"
# Escape goes back to My stages, where the stage was chosen; Escape there
# goes back to the title, and Escape on the title ends the game.
Press Escape
sleep 0.3
Shot back-at-list
(($(WhitePixels back-at-list 60 120 400 30) > 100)) ||
  Fail "Escape in the stage's play did not go back to My stages (see back-at-list.png)"
Press Escape
sleep 0.3
Press Escape
WaitForExit 10
((exitCode == 0)) || Fail "the game ended with $exitCode"

# --- 3. the set, from its first stage to the clear screen and the title ----------

Log "3. the set: its first stage, its second, the clear screen, the title"
StartGame set
sleep 1
Press m
sleep 0.3
Press Down
Press Return
sleep 1.5
Shot set-first
xdotool keydown Right
for _ in $(seq 40); do
  sleep 0.5
  Shot set-now
  # Stage 7's look (the volcano) is red where the desert's sky is pale (and
  # not the black of the pass between two stages).
  [[ $(Distance "$(Mean set-first 600 150 280 80)" "$(Mean set-now 600 150 280 80)") -gt 60 &&
    $(Distance "0 0 0" "$(Mean set-now 600 150 280 80)") -gt 60 ]] && break
done
xdotool keyup Right
mv "$artefacts/set-now.png" "$artefacts/set-second.png"
looks=$(Distance "$(Mean set-first 600 150 280 80)" "$(Mean set-second 600 150 280 80)")
lit=$(Distance "0 0 0" "$(Mean set-second 600 150 280 80)")
((looks > 60 && lit > 60)) ||
  Fail "the set's second stage shows the first's scenery or none (distance $looks, from black $lit)"
Log "the set's two looks differ by $looks"
PlayToTheClearScreen set 40
sleep 6
Shot back-at-title
(($(WhitePixels back-at-title 200 470 400 60) > 200)) ||
  Fail "the clear screen did not go back to the title (see back-at-title.png)"
Press Escape
WaitForExit 10
((exitCode == 0)) || Fail "the game ended with $exitCode"

# --- 4. export, and import on a clean folder ----------------------------------

Log "4. --export pair, --import on a clean settings folder"
archive=$home/pair.tar
"$game" --export pair "$archive" >"$artefacts/export.log" 2>&1 ||
  Fail "--export failed: $(cat "$artefacts/export.log")"
[[ $(tar -tf "$archive" | sort | tr '\n' ' ') == "pair/ pair/enemyposfirst.txt pair/enemypossecond.txt pair/set.txt pair/stagefirst.txt pair/stagesecond.txt " ]] ||
  Fail "the archive holds $(tar -tf "$archive" | tr '\n' ' ')"
export PLAYER_HOME=$work/clean
MakeHome "$PLAYER_HOME"
"$game" --import "$archive" >"$artefacts/import.log" 2>&1 ||
  Fail "--import failed: $(cat "$artefacts/import.log")"
diff -r "$stages/pair" "$PLAYER_HOME/data/spellrun/stages/pair" >"$artefacts/import-diff.log" ||
  Fail "the imported set differs from the exported one (see import-diff.log)"
StartGame imported
sleep 1
Press m
sleep 0.3
Shot imported-list
(($(WhitePixels imported-list 60 120 400 30) > 100)) ||
  Fail "My stages does not list the imported set (see imported-list.png)"
Press Return
sleep 1.5
Shot imported-play
[[ $(Distance "$(Mean set-first 600 150 280 80)" "$(Mean imported-play 600 150 280 80)") -lt 30 ]] ||
  Fail "the imported set does not start with its first stage's look (see imported-play.png)"
Press Escape  # back to My stages
sleep 0.3
Press Escape  # back to the title
sleep 0.3
Press Escape
WaitForExit 10
((exitCode == 0)) || Fail "the game ended with $exitCode"

# --- 5. a stage of the installed game, which the player may not write -------------

Log "5. --edit 2: read-only where it is, saved as one's own with its look"
export PLAYER_HOME=$home
StartGame edit-2 --edit 2
sleep 0.5
Shot read-only
xdotool mousemove --window "$window" $((7 * 32 + 16)) $((4 * 32 + 16)) click 1
sleep 0.2
Press ctrl+s
sleep 0.3
Shot save-as
Press BackSpace
TypeWord "hills"
Press Return
sleep 0.3
Shot saved-as
Press Escape
WaitForExit 10
((exitCode == 0)) || Fail "the editor of stage 2 ended with $exitCode"
[[ -f $stages/stagehills.txt && -f $stages/enemyposhills.txt ]] ||
  Fail "Save As put nothing in $stages (see save-as.png, saved-as.png)"
grep -qx "/ look: 2" "$stages/stagehills.txt" || Fail "stagehills.txt does not keep stage 2's look"
[[ $(find "$work/root" -type f -exec md5sum {} + | sort) == "$before" ]] ||
  Fail "the installed files changed, or a file was made there"
Log "pass"
exit 0
