#!/usr/bin/env bash
# The stage editor's files under hostile conditions, with the real game in a
# real X window (its own Xvfb), on a copy of the game and its data; what a
# stage maker made is never lost and nothing crashes:
#   1. a catalog whose every translation is a string of conversions: the top
#      bar reads as with the shipped one, through the palette, the keys'
#      help, a paint and the quit prompt, then exit 0;
#   2. a backup that is a symbolic link: Ctrl+S saves nothing, the link and
#      its target stay as they were;
#   3. an autosave that is a symbolic link: SIGTERM after an edit writes
#      nothing through it and exits 3, stderr saying so;
#   4. a full disk (a file size limit): SIGTERM after an edit exits 3, stderr
#      saying so, and leaves nothing half written;
#   5. SIGTERM keeps an edit in the autosave (exit 0); the next open offers
#      it, and Escape there keeps it byte for byte and goes on editing;
#   6. that autosave beside another stage is not offered and stays as it is;
#   7. comment lines inside a stage file stay where they stood through an
#      unedited Ctrl+S and an edited one, which changes only its cell;
#   8. a second editor of an open stage is refused with exit 2 before any
#      window.
#
# Usage: run_editor_files_test.sh <spellrun> <data folder> [artefact folder]
# Exit 0 pass, 1 fail, 77 skipped (a tool is missing).
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
usage="usage: run_editor_files_test.sh <spellrun> <data folder> [artefact folder]"
builtGame=${1:?$usage}
data=${2:?$usage}
artefacts=${3:-$(dirname "$builtGame")/editor-files-test-artifacts}

source "$here/session.sh"
RequireTools Xvfb xdotool xwd convert compare msgfmt msgunfmt
[[ -x $builtGame ]] || { echo "FAIL: no game at $builtGame"; exit 1; }

BeginSession
run=$work/game
mkdir -p "$run"
cp "$builtGame" "$run/spellrun"
for folder in bgm graph key magic enemydata mapdata locale; do cp -rL "$data/$folder" "$run/"; done
cp -r "$run/mapdata" "$work/original"
game=$run/spellrun
maps=$run/mapdata
failures=0

# Tile 3 of the palette (from (612, 42), 18 pixels each) into the empty cell
# at row 4, column 4 (cells of 32 pixels from the picture's corner).
PaintACell() {
  Click $((612 + 3 * 18 + 9)) 51
  Click $((4 * 32 + 16)) $((4 * 32 + 16))
}
Terminate() {
  kill -TERM "$gamePid"
  WaitForExit 10
}
Fresh() {  # the shipped files again, nothing beside them
  cp "$work/original/"* "$maps/"
  rm -f "$maps"/*.txt.*
}
Same() { cmp -s "$1" "$2"; }
# The editor's window, once it takes the pointer and the keys.
OpenEditor() {  # log name, stage
  StartGame "$1" --edit "$2"
  sleep 0.5
}
Said() { grep -qF -- "$2" "$artefacts/$1.log"; }
theirs="not the editor's"
Untouched() { [[ $(cat "$work/target") == "$theirs" ]]; }

StartXvfb "$artefacts/xvfb.log" "$work"

Log "1. a catalog of conversions"
msgunfmt "$run/locale/en/LC_MESSAGES/spellrun.mo" |
  awk -f "$here/../fixtures/catalog/every_text_a_format.awk" |
  msgfmt -o "$work/formats.mo" - || Fail "the catalog of conversions could not be made"
cp "$run/locale/en/LC_MESSAGES/spellrun.mo" "$work/english.mo"
# The top bar with the palette's empty tile as the brush, whose name such a
# catalog would turn into conversions: the same as with the shipped catalog.
for catalog in english formats; do
  cp "$work/$catalog.mo" "$run/locale/en/LC_MESSAGES/spellrun.mo"
  LANG=en_US.UTF-8 OpenEditor "$catalog" 1
  Click 621 51
  sleep 0.5
  xwd -id "$window" -silent | convert xwd:- -crop 900x20+0+0 +repage "$artefacts/$catalog.png"
  [[ $catalog == english ]] || break
  Press Escape
  WaitForExit 10
done
Check "the editor runs on with the empty tile as its brush" Running "$gamePid"
# (the scenery moves behind the bar's shade, the letters stand out of it)
Check "and its top bar reads as with the shipped catalog" \
  eval '[[ $(compare -fuzz 20% -metric AE "$artefacts/english.png" "$artefacts/formats.png" \
    null: 2>&1) == 0 ]]'
Press F1
Press F1
PaintACell
Press Escape
Check "the editor runs on through the help, a paint and the quit prompt" Running "$gamePid"
Press d
WaitForExit 10
Check "and ends with 0 (it ended with $exitCode)" test "$exitCode" -eq 0
cp "$work/english.mo" "$run/locale/en/LC_MESSAGES/spellrun.mo"
Fresh

Log "2. a backup that is a link"
echo "$theirs" >"$work/target"
ln -s "$work/target" "$maps/stage1.txt.bak"
OpenEditor backup 1
PaintACell
Press ctrl+s
Press Escape
Press d
WaitForExit 10
Check "the save wrote nothing: the stage file as it was" Same "$maps/stage1.txt" "$work/original/stage1.txt"
Check "the link's target as it was, the link still a link" \
  eval 'Untouched && [[ -L $maps/stage1.txt.bak ]]'
Fresh

Log "3. an autosave that is a link"
ln -s "$work/target" "$maps/stage1.txt.autosave"
OpenEditor linked 1
PaintACell
Terminate
Check "SIGTERM with an edit it could not keep exits 3 (it exited $exitCode)" test "$exitCode" -eq 3
Check "stderr says the autosave could not be written" \
  Said linked "the autosave beside stage1.txt could not be written"
Check "the link's target as it was, the link still a link" \
  eval 'Untouched && [[ -L $maps/stage1.txt.autosave ]]'
Fresh

Log "4. a full disk"
ulimit -S -f 4  # 4 KiB: the lock fits, an autosave of the stage does not
OpenEditor full 1
ulimit -S -f unlimited
PaintACell
Terminate
Check "SIGTERM on a full disk exits 3 (it exited $exitCode)" test "$exitCode" -eq 3
Check "stderr says the autosave could not be written" \
  Said full "the autosave beside stage1.txt could not be written"
Check "nothing half written is left beside the stage" \
  eval '[[ -z $(ls "$maps" | grep "stage1.txt\.") ]]'
Fresh

Log "5. Escape at the autosave's offer"
OpenEditor kept 5
PaintACell
Terminate
Check "SIGTERM keeps the edit in the autosave and exits 0 (it exited $exitCode)" \
  eval '[[ -f $maps/stage5.txt.autosave ]] && ((exitCode == 0))'
cp "$maps/stage5.txt.autosave" "$work/autosave"
OpenEditor offered 5
Press Escape
Check "Escape at the offer goes on editing" Running "$gamePid"
Press Escape  # nothing of this run to save: it quits
WaitForExit 10
Check "the autosave is byte for byte as it was" Same "$maps/stage5.txt.autosave" "$work/autosave"

Log "6. another stage's autosave"
cp "$work/autosave" "$maps/stage1.txt.autosave"
OpenEditor other 1
Press Escape  # no offer in the way: Escape quits at once
WaitForExit 10
Check "stage 1 opens without the offer and quits with 0 (it exited $exitCode)" \
  test "$exitCode" -eq 0
Check "stage 1 and stage 5's autosave beside it as they were" \
  eval 'Same "$maps/stage1.txt" "$work/original/stage1.txt" &&
    Same "$maps/stage1.txt.autosave" "$work/autosave"'
Fresh

Log "7. comment lines inside a stage file"
awk 'NR == 12 { print "/ the pit begins here" } { print } END { print "/ after the rows" }' \
  "$work/original/stage1.txt" >"$maps/stage1.txt"
cp "$maps/stage1.txt" "$work/commented"
OpenEditor comments 1
Press ctrl+s
Check "an unedited Ctrl+S leaves the file byte for byte" Same "$maps/stage1.txt" "$work/commented"
PaintACell
Press ctrl+s
Press Escape
WaitForExit 10
Check "an edited one changes only its cell's number" \
  eval '[[ $(diff "$work/commented" "$maps/stage1.txt" | grep -c "^[<>]") -eq 2 &&
    $(sed -n 12p "$maps/stage1.txt") == "/ the pit begins here" &&
    $(tail -n1 "$maps/stage1.txt") == "/ after the rows" ]]'
Fresh

Log "8. two editors of one stage"
OpenEditor first 1
timeout 10 "$game" --edit 1 >"$artefacts/second.log" 2>&1
second=$?
Check "the second editor is refused with exit 2 (it exited $second)" test "$second" -eq 2
Check "and told where the stage is open" Said second "is open in another stage editor (process $gamePid"
Press Escape
WaitForExit 10

((failures == 0)) || Fail "$failures checks failed"
Log "PASS"
