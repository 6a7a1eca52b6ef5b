#!/usr/bin/env bash
# Makes the README's gallery: one frame of each stage's stored replay, saved
# through the real renderer into docs/screenshots/stageN.png. Needs a display
# or xvfb-run, and the build in build/ (cmake --build build).
#
# It also writes docs/screenshots/SOURCES: for each picture, the SHA-256 of
# what it was made from (this script, the stage's replay, tile and placement
# files). The test readme_gallery_up_to_date fails when one of them has
# changed since, so a stage or replay changed without a new gallery is
# caught.
set -euo pipefail
cd "$(dirname "$0")/../.."
snapshot=build/tools/snapshot/spellrun_snapshot
[[ -x $snapshot ]] || { echo "gallery.sh: build the game first (cmake --build build)" >&2; exit 1; }
run=()
[[ -n ${DISPLAY:-} ]] || run=(xvfb-run -a)
# The frame of each stage's replay that shows the place and something in it.
frames=(480 480 480 480 480 720 480)
sources=docs/screenshots/SOURCES
{
  echo "# What each picture of the gallery was made from (tools/snapshot/gallery.sh writes this)."
  echo "# picture  SHA-256  file"
} >"$sources.new"
for stage in 1 2 3 4 5 6 7; do
  replay=tools/playtest/replays/stage$stage.txt
  "${run[@]}" "$snapshot" "$replay" "${frames[stage - 1]}" "docs/screenshots/stage$stage.png"
  for input in tools/snapshot/gallery.sh "$replay" "mapdata/stage$stage.txt" \
    "mapdata/enemypos$stage.txt"; do
    echo "stage$stage.png $(sha256sum "$input" | cut -d' ' -f1) $input" >>"$sources.new"
  done
done
mv "$sources.new" "$sources"
