#!/usr/bin/env bash
# stagegen --draw on a copy of the shipped stages: the drawings it writes from
# unedited stage files are the committed ones; after an edit the legend's
# auto-tiling cannot give (a lone tile in the sky, a pit dug one row deep)
# and an enemy it can (drawn with its letter), the drawing lists exactly the
# cells it cannot draw, and the files it generates are the edited files byte
# for byte.
#
# Usage: draw_test.sh <stagegen> <source dir>
set -uo pipefail
stagegen=${1:?usage: draw_test.sh <stagegen> <source dir>}
source_dir=${2:?usage}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
Fail() {
  echo "FAIL: $*"
  exit 1
}

mkdir -p "$work/stagegen"
cp -r "$source_dir/tools/stagegen/legend.txt" "$source_dir/tools/stagegen/maps" "$work/stagegen/"
cp -r "$source_dir/mapdata" "$work/mapdata"
table=$source_dir/enemydata/enemydata1.csv
"$stagegen" "$work/stagegen" "$work/mapdata" "$table" --draw >/dev/null || Fail "--draw failed"
diff -r "$source_dir/tools/stagegen/maps" "$work/stagegen/maps" ||
  Fail "the drawings of the unedited stage files differ from the committed ones"

# Row r of a stage file is line r + 3; column c is field c + 1.
awk -F, -v OFS=, 'NR == 7 { $4 = 2 } NR == 18 { $20 = 0; $21 = 0 } { print }' \
  "$source_dir/mapdata/stage1.txt" >"$work/mapdata/stage1.txt"
awk -F, -v OFS=, 'NR == 8 { $9 = 1 } { print }' \
  "$source_dir/mapdata/enemypos1.txt" >"$work/mapdata/enemypos1.txt"
cp "$work/mapdata/stage1.txt" "$work/mapdata/enemypos1.txt" "$work/"
"$stagegen" "$work/stagegen" "$work/mapdata" "$table" --check >/dev/null 2>&1 &&
  Fail "--check does not see the drawing and the edited files drift apart"
"$stagegen" "$work/stagegen" "$work/mapdata" "$table" --draw >/dev/null || Fail "--draw failed"
cells=$(sed -n '/^cells$/,$p' "$work/stagegen/maps/stage1.txt" | grep -v '^#' | tr '\n' ';')
grep -q '^\.\.\.\.\.\.\.\.a\.' "$work/stagegen/maps/stage1.txt" || Fail "the slime is not drawn as 'a'"
[[ $cells == "cells;tile 4 3 2;tile 15 18 2;tile 15 21 2;tile 16 19 1;tile 16 20 1;" ]] ||
  Fail "the drawing lists other cells than the edit's: $cells"
"$stagegen" "$work/stagegen" "$work/mapdata" "$table" >/dev/null || Fail "the drawing does not generate"
cmp -s "$work/stage1.txt" "$work/mapdata/stage1.txt" &&
  cmp -s "$work/enemypos1.txt" "$work/mapdata/enemypos1.txt" ||
  Fail "the files generated from the drawing are not the edited files"
"$stagegen" "$work/stagegen" "$work/mapdata" "$table" --check >/dev/null || Fail "--check fails after --draw"
echo PASS
