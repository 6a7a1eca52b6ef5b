#!/usr/bin/env bash
# Makes the README's gallery: one frame of each stage's stored replay, saved
# through the real renderer into docs/screenshots/stageN.png. Needs a display
# or xvfb-run, and the build in build/ (cmake --build build).
set -euo pipefail
cd "$(dirname "$0")/../.."
snapshot=build/tools/snapshot/spellrun_snapshot
[[ -x $snapshot ]] || { echo "gallery.sh: build the game first (cmake --build build)" >&2; exit 1; }
run=()
[[ -n ${DISPLAY:-} ]] || run=(xvfb-run -a)
# The frame of each stage's replay that shows the place and something in it.
frames=(480 480 480 480 480 720 480)
for stage in 1 2 3 4 5 6 7; do
  "${run[@]}" "$snapshot" "tools/playtest/replays/stage$stage.txt" "${frames[stage - 1]}" \
    "docs/screenshots/stage$stage.png"
done
