#!/usr/bin/env bash
# The game speed in a real X window:
#   1. at --game-speed 50 the title and a walk through stage 1 (real key
#      presses: X starts, Right held, X jumps) run 30 passes a second,
#      counted from outside the game as it presents them (never more; a
#      machine busy with other tests may make it up to a tenth fewer);
#   2. the run's recording says speed 50 and, played back at the normal
#      speed, runs 60 passes a second and ends as the run did (the same play
#      digest), and so it does when asked to play at 50 again.
#
# Usage: run_game_speed_test.sh <spellrun> <present counter .so> [artefact folder]
# Exit 0 pass, 1 fail, 77 skipped (a tool is missing).
set -uo pipefail

usage="usage: run_game_speed_test.sh <spellrun> <present counter .so> [artefact folder]"
realGame=${1:?$usage}
counter=${2:?$usage}
artefacts=${3:-$(dirname "$realGame")/game-speed-test-artifacts}

source "$(dirname "$0")/session.sh"
RequireTools Xvfb xdotool od
[[ -x $realGame ]] || { echo "FAIL: no game at $realGame"; exit 1; }
# The counter is built with the benchmarks (bench/window/).
[[ -f $counter ]] || { echo "SKIP: no present counter at $counter (built with the benchmarks)"; exit 77; }

BeginSession
failures=0
figures=$work/figures
# The game with the counter preloaded (exec keeps the pid StartGame waits on).
game=$work/counted-game
printf '#!/bin/sh\nLD_PRELOAD=%q PRESENT_COUNTER_FILE=%q exec %q "$@"\n' \
  "$counter" "$figures" "$realGame" >"$game"
chmod +x "$game"

# The counter's live figures: presents so far and the latest one's time (ns).
ReadFigures() {  # sets presents, lastNs
  local -a f
  for _ in $(seq 200); do
    read -r -a f <<<"$(od -An -tu8 -v -N64 "$figures" 2>/dev/null | tr -s ' \n' ' ')"
    if ((${#f[@]} == 8 && f[0] % 2 == 0)); then
      presents=${f[1]} lastNs=${f[2]}
      return
    fi
    sleep 0.001
  done
  Fail "the present counter's figures cannot be read"
}

# Passes a second over `seconds` of the running game, to two decimals.
MeasureRate() {  # seconds: sets rate
  ReadFigures
  local p0=$presents t0=$lastNs
  sleep "$1"
  ReadFigures
  rate=$(awk -v p="$((presents - p0))" -v t="$((lastNs - t0))" 'BEGIN {printf "%.2f", p * 1e9 / t}')
}

# The pacer never runs ahead of its rate; a machine busy with other work
# may hold it back a little (the README's figures are an idle machine's).
Near() {  # rate wanted: at most 1 % over, at most 10 % under
  awk -v r="$1" -v w="$2" 'BEGIN {exit !(r > w * 0.9 && r < w * 1.01)}'
}

StartXvfb "$artefacts/xvfb.log" "$work"
export LANG=C
unset LANGUAGE LC_ALL LC_MESSAGES
run=$work/half-speed-run.txt

# --- 1. half speed, title and play ------------------------------------------

StartGame half-speed --game-speed 50 --record "$run"
sleep 1
MeasureRate 3
Log "the title at 50 %: $rate passes a second"
Check "the title runs 30 passes a second at 50 % ($rate)" Near "$rate" 30
Hold x 0.15
sleep 0.3
xdotool keydown Right
for jump in 1 2 3; do
  sleep 0.6
  Hold x 0.3
done
MeasureRate 4
xdotool keyup Right
Log "stage 1 at 50 %: $rate passes a second"
Check "play runs 30 passes a second at 50 % ($rate)" Near "$rate" 30
xdotool key --delay 12 Escape
WaitForExit 30
((exitCode == 0)) || Fail "the game ended with exit code $exitCode"
Check "the recording says it was played at 50 %" grep -qx 'speed 50' "$run"
Check "the run walked right and jumped" grep -q '^RJ ' "$run"
passes=$(awk '$1 == "end" {print $2}' "$run")
Log "the run: $passes passes"

# --- 2. its playback, at normal speed and at half speed -----------------------

for speed in 100 50; do
  rm -f "$figures"
  if [[ $speed == 100 ]]; then StartGame "replay-$speed" --replay "$run"; else
    StartGame "replay-$speed" --replay "$run" --game-speed 50
  fi
  WaitForExit 120
  ((exitCode == 0)) || Fail "the playback ended with exit code $exitCode"
  # The sixth of the counter's figures is the first present's time.
  read -r -a all <<<"$(od -An -tu8 -v -N64 "$figures" | tr -s ' \n' ' ')"
  rate=$(awk -v p="$((all[1] - 1))" -v t="$((all[2] - all[6]))" 'BEGIN {printf "%.2f", p * 1e9 / t}')
  wanted=$((60 * speed / 100))
  Log "the playback at $speed %: $rate passes a second over $((all[1])) presents"
  Check "the playback at $speed % runs $wanted passes a second ($rate)" Near "$rate" "$wanted"
  Check "the playback at $speed % ends as the run did" \
    grep -q "replay ended as the run did, after $passes passes" "$artefacts/replay-$speed.log"
done

if ((failures > 0)); then
  Fail "$failures checks failed"
fi
Log "PASS"
