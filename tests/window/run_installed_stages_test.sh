#!/usr/bin/env bash
# Making stages with only the installed game, as a player would: the game is
# installed into a scratch prefix (cmake --install), its folder copied, and
# stage 2 of the copy broken (no floor under the start). Then
#   1. the copy's checker (spellrun --check-stages 2) names the fault with its
#      file and line and exits 1;
#   2. in a real X window, `spellrun --stage 2` shows the title, and X starts
#      stage 2: the game's one line about stage 2's file comes then, not
#      before, once however often the stage starts again, and nothing is said
#      of stage 1;
#   3. Escape ends it with exit code 0.
#
# Usage: run_installed_stages_test.sh <build tree> [artefact folder]
# Exit 0 pass, 1 fail, 77 skipped (a tool is missing).
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=${1:?usage: run_installed_stages_test.sh <build tree> [artefact folder]}
artefacts=${2:-$build/installed-stages-test-artifacts}

source "$here/session.sh"
RequireTools Xvfb xdotool

BeginSession

# --- the installed game and a copy of its folder ------------------------------

cmake --install "$build" --prefix "$work/usr" >"$artefacts/install.log" 2>&1 ||
  Fail "cmake --install failed (see install.log)"
installed=$(find "$work/usr" -type f -name spellrun -path '*/spellrun/spellrun' | head -n1)
[[ -x $installed ]] || Fail "no installed program under $work/usr"
mine=$work/my-spellrun
cp -r "$(dirname "$installed")" "$mine"
# Row r of a stage file is line r + 3; fields count from 1. Columns 2 and 3
# lose their ground.
awk -F, -v OFS=, 'NR >= 17 && NR <= 22 { $3 = 0; $4 = 0 } { print }' \
  "$(dirname "$installed")/mapdata/stage2.txt" >"$mine/mapdata/stage2.txt"
finding="mapdata/stage2.txt:22: no floor under the wizard's start"
Log "installed at $(dirname "$installed"), copied to $mine"

# --- 1. the copy's checker ----------------------------------------------------

"$mine/spellrun" --check-stages 2 >"$artefacts/check.log" 2>&1
status=$?
((status == 1)) || Fail "spellrun --check-stages 2 on the copy exits with $status, not 1"
grep -qF "$mine/$finding" "$artefacts/check.log" ||
  Fail "the checker does not name the missing floor by file and line (see check.log)"
Log "the copy's checker: $(grep -F "$finding" "$artefacts/check.log" | cut -c1-100)..."

# --- 2. --stage 2 from the title ----------------------------------------------

StartXvfb "$artefacts/xvfb.log" "$work"
log=$artefacts/game.log
SDL_AUDIODRIVER=dummy "$mine/spellrun" --stage 2 >"$log" 2>&1 &
gamePid=$!
window=""
deadline=$((SECONDS + 60))
while [[ -z $window ]]; do
  Running "$gamePid" || Fail "the game ended before showing a window (see game.log)"
  ((SECONDS < deadline)) || Fail "no Spellrun window within 60 s"
  window=$(GameWindow)
  [[ -n $window ]] || sleep 0.2
done
xdotool mousemove --window "$window" 100 100 2>/dev/null
xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
sleep 1
grep -q 'mapdata/' "$log" && Fail "a stage file was named before any stage started (see game.log)"

# The press may fall on a stalled pass: repeat it until stage 2 has started.
deadline=$((SECONDS + 30))
until grep -qF "spellrun: $finding" "$log"; do
  ((SECONDS < deadline)) || Fail "X on the title did not start stage 2 within 30 s (see game.log)"
  Hold x 0.2
  sleep 1
done
Log "X started stage 2: $(grep -F "$finding" "$log" | cut -c1-90)..."
# Without a floor the wizard falls at once; the game-over screen lasts 5 s and
# the stage starts again. Still one line, and none about stage 1.
sleep 8
lines=$(grep -cF "$finding" "$log")
((lines == 1)) || Fail "the game named stage 2's fault $lines times, not once (see game.log)"
grep -q 'stage1\.txt\|enemypos1\.txt' "$log" && Fail "the game read stage 1 (see game.log)"

# --- 3. Escape ----------------------------------------------------------------

xdotool keydown Escape
deadline=$((SECONDS + 5))
while Running "$gamePid"; do
  ((SECONDS < deadline)) || Fail "the game was still running 5 s after Escape"
  sleep 0.05
done
xdotool keyup Escape
exitCode=0
wait "$gamePid" || exitCode=$?
gamePid=""
((exitCode == 0)) || Fail "Escape ended the game with exit code $exitCode"
Log "PASS"
