#!/usr/bin/env bash
# The stage editor in a real X window (its own Xvfb), on a copy of the game
# and its data:
#   1. spellrun --edit 1: a tile from the palette clicked into an empty cell,
#      an enemy into another, both undone and redone, Ctrl+S; the two files
#      then differ from the originals in exactly those cells, the originals
#      are kept as .bak, and the stage checker passes the files;
#   2. F5 plays from the cursor (the palette gives way to the play), Escape
#      comes back to the editor, and Escape again leaves it with 0.
#
# Usage: run_editor_window_test.sh <spellrun> <data folder> [artefact folder]
# Exit 0 pass, 1 fail, 77 skipped (a tool is missing).
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
usage="usage: run_editor_window_test.sh <spellrun> <data folder> [artefact folder]"
builtGame=${1:?$usage}
data=${2:?$usage}
artefacts=${3:-$(dirname "$builtGame")/editor-window-test-artifacts}

source "$here/session.sh"
RequireTools Xvfb xdotool xwd convert
[[ -x $builtGame ]] || { echo "FAIL: no game at $builtGame"; exit 1; }

BeginSession

# The game and a copy of its data, so the test edits nothing of the repo's.
run=$work/game
mkdir -p "$run"
cp "$builtGame" "$run/spellrun"
for folder in bgm graph key magic enemydata mapdata locale; do cp -rL "$data/$folder" "$run/"; done
cp -r "$run/mapdata" "$work/original"
game=$run/spellrun

# Where things are in the 900 x 640 picture, the window's pixels here: cells
# of 32 pixels from the left edge (the view starts at the stage's left), the
# palette's tiles 18 pixels each from (612, 42), its first enemy from (612, 154)
# (below the five rows of the tiles with a picture).
CellX() { echo $(($1 * 32 + 16)); }
CellY() { echo $(($1 * 32 + 16)); }
tileRow=4 tileColumn=3 tile=3  # a tile chosen by hand (no ground family's top), laid as it is
enemyRow=5 enemyColumn=8 kind=1

Value() {  # file row column: the number in that cell
  grep -v '^/' "$1" | sed -n "$(($2 + 1))p" | cut -d, -f"$(($3 + 1))" | tr -d '\n'
}
[[ $(Value "$work/original/stage1.txt" $tileRow $tileColumn) == 0 &&
  $(Value "$work/original/enemypos1.txt" $enemyRow $enemyColumn) == 0 ]] ||
  Fail "the test's cells are not empty in stage 1: choose others"

Shot() {  # name
  xwd -id "$window" -silent | convert xwd:- "$artefacts/$1.png"
}
# The brightness (r + g + b) of a pixel of a screenshot.
Brightness() {  # name x y
  convert "$artefacts/$1.png" -crop "1x1+$2+$3" -depth 8 txt:- |
    sed -n 's/.*srgb(\([0-9]*\),\([0-9]*\),\([0-9]*\)).*/\1 \2 \3/p' | awk '{print $1 + $2 + $3}'
}

StartXvfb "$artefacts/xvfb.log" "$work"

Log "1. paint, place, undo, redo, save"
StartGame edit --edit 1
sleep 0.5
Click $((612 + tile * 18 + 9)) $((42 + 9))
Click "$(CellX $tileColumn)" "$(CellY $tileRow)"
Click $((612 + 20)) $((154 + 10))  # the enemies, below the 5 rows of tiles with a picture
Click "$(CellX $enemyColumn)" "$(CellY $enemyRow)"
Press ctrl+z
Press ctrl+z
Shot undone
[[ $(Value "$run/mapdata/stage1.txt" $tileRow $tileColumn) == 0 ]] ||
  Fail "the stage file changed before Ctrl+S"
Press ctrl+y
Press ctrl+shift+z
Press ctrl+s
sleep 0.3
Shot saved
for name in stage1 enemypos1; do
  cmp -s "$work/original/$name.txt" "$run/mapdata/$name.txt.bak" ||
    Fail "$name.txt.bak is not the file as it was before the save"
  # Every cell that differs, as "row column before after".
  paste -d, <(grep -v '^/' "$work/original/$name.txt") <(grep -v '^/' "$run/mapdata/$name.txt") |
    awk -F, -v name="$name" '{
      n = NF / 2
      for (c = 1; c <= n; c++) if ($c != $(c + n)) print name, NR - 1, c - 1, $c, $(c + n)
    }' >>"$artefacts/changes.log"
done
expected="stage1 $tileRow $tileColumn 0 $tile
enemypos1 $enemyRow $enemyColumn 0 $kind"
[[ $(cat "$artefacts/changes.log") == "$expected" ]] ||
  Fail "the saved files differ in other cells than the two edited: $(tr '\n' ';' <"$artefacts/changes.log")"
"$game" --check-stages "$run/mapdata/stage1.txt" "$run/mapdata/enemypos1.txt" \
  >"$artefacts/check.log" 2>&1 || Fail "the stage checker finds fault with the saved files"

Log "2. F5 plays from the cursor, Escape comes back"
Shot editing
xdotool mousemove --window "$window" 450 300
sleep 0.2
Press F5
sleep 1
Shot playing
Press Escape
sleep 0.5
Shot back
# The palette's dark panel, then the play's sky there, then the panel again.
editing=$(Brightness editing 700 200) playing=$(Brightness playing 700 200)
back=$(Brightness back 700 200)
((editing < 300 && playing > 300)) || Fail "F5 did not start the play (brightness $editing, then $playing)"
((back < 300)) || Fail "Escape did not come back to the editor (brightness $back)"
Press Escape
WaitForExit 10
((exitCode == 0)) || Fail "the editor ended with $exitCode"
Log "PASS"
