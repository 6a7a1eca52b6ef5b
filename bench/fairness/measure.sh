#!/usr/bin/env bash
# The fairness check (spellrun-fairness, the editor's F6) of this tree against
# the one of an earlier release, side by side in one run: the earlier commit's
# files are taken out with git archive and built in a folder of their own
# (Release, only the check), then both checks play each stage in turn, pinned
# to the same cores, the earlier one first on odd runs and last on even ones,
# so that a change in the machine's load falls on both alike.
#
# For each stage: the passes the check plays (its searches and playings, as
# this tree's --count-passes counts them; the earlier check plays the same
# search), the wall time, the CPU time (user + system, of the check and its
# workers) and the peak memory (the check's cost line: the process's VmHWM,
# and this tree's workers' summed to it), before and after, as medians of
# the runs, with the ratios; and whether both gave the same answer, every
# line but the cost line (the loss lines name only places, which the earlier
# check did not always keep inside the stage: "same but loss places" says
# that they alone differ).
#
# Usage: measure.sh [options] FAIRNESS DATA
#   FAIRNESS  this tree's spellrun-fairness; DATA its data folder (the build)
#   --before COMMIT        the earlier release (default 007bf14)
#   --before-build DIR     build the earlier check in DIR, and reuse it when it
#                          is there already (default: a temporary folder)
#   --before-program FAIRNESS DATA
#                          an earlier check already built: nothing is built
#   --cores LIST           the cores both run on (taskset; default: the last two
#                          this process may run on)
#   --runs N               runs of each check on each stage (default 3)
#   --stages "N ..."       the stages (default "1 2 3 4 5 6 7")
#   --stage-pair TILES PLACEMENT
#                          measure on this stage pair instead (stage 1's look)
#   --build-jobs N         parallel jobs of the earlier build (default 2)
set -uo pipefail

usage="usage: measure.sh [--before COMMIT] [--before-build DIR] [--before-program FAIRNESS DATA]
                  [--cores LIST] [--runs N] [--stages \"N ...\"] [--stage-pair TILES PLACEMENT]
                  [--build-jobs N] FAIRNESS DATA"
before=007bf14
beforeBuild=""
beforeProgram=""
beforeData=""
cores=""
runs=3
stages="1 2 3 4 5 6 7"
pairTiles=""
pairPlacement=""
buildJobs=2
while (($# > 0)); do
  case $1 in
    --before) before=${2:?$usage}; shift 2 ;;
    --before-build) beforeBuild=${2:?$usage}; shift 2 ;;
    --before-program) beforeProgram=${2:?$usage}; beforeData=${3:?$usage}; shift 3 ;;
    --cores) cores=${2:?$usage}; shift 2 ;;
    --runs) runs=${2:?$usage}; shift 2 ;;
    --stages) stages=${2:?$usage}; shift 2 ;;
    --stage-pair) pairTiles=${2:?$usage}; pairPlacement=${3:?$usage}; shift 3 ;;
    --build-jobs) buildJobs=${2:?$usage}; shift 2 ;;
    --help) echo "$usage"; exit 0 ;;
    -*) echo "$usage" >&2; exit 2 ;;
    *) break ;;
  esac
done
(($# == 2)) || { echo "$usage" >&2; exit 2; }
after=$1
afterData=$2
[[ -x $after ]] || { echo "no fairness check at $after" >&2; exit 1; }
[[ -d $afterData/mapdata ]] || { echo "no data folder at $afterData" >&2; exit 1; }
[[ $runs =~ ^[1-9][0-9]*$ ]] || { echo "--runs: a whole number, 1 or more" >&2; exit 2; }
[[ $buildJobs =~ ^[1-9][0-9]*$ ]] || { echo "--build-jobs: a whole number, 1 or more" >&2; exit 2; }
for stage in $stages; do
  [[ $stage =~ ^[1-7]$ ]] || { echo "--stages: numbers from 1 to 7" >&2; exit 2; }
done
if [[ -n $pairTiles ]]; then
  [[ -f $pairTiles && -f $pairPlacement ]] || { echo "no stage pair at $pairTiles $pairPlacement" >&2; exit 1; }
  stages=pair
fi
for tool in taskset git cmake; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed" >&2; exit 1; }
done
[[ -x /usr/bin/time ]] || { echo "/usr/bin/time is not installed (Debian's package time)" >&2; exit 1; }

if [[ -z $cores ]]; then
  allowed=$(taskset -pc $$ | sed 's/.*: //')
  cores=$(python3 -c '
import sys
cores = []
for part in sys.argv[1].split(","):
    a, _, b = part.partition("-")
    cores += range(int(a), int(b or a) + 1)
print(",".join(map(str, cores[-2:])))' "$allowed")
fi
taskset -c "$cores" true 2>/dev/null || { echo "--cores: $cores cannot be run on" >&2; exit 2; }

source=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
CleanUp() {
  local status=$?
  trap - EXIT INT TERM
  rm -rf "$work"
  exit "$status"
}
trap CleanUp EXIT
trap 'exit 130' INT TERM

# The earlier check, built from its own commit: its files are taken out of
# the repository with git archive into the build folder (nothing is checked
# out, no worktree is made), and its own data folders are its data.
if [[ -z $beforeProgram ]]; then
  [[ -n $beforeBuild ]] || beforeBuild=$work/before-build
  mkdir -p "$beforeBuild"
  beforeBuild=$(cd "$beforeBuild" && pwd)
  if [[ ! -x $beforeBuild/build/spellrun-fairness ]]; then
    echo "building spellrun-fairness of $before in $beforeBuild ..." >&2
    rm -rf "${beforeBuild:?}/source"
    mkdir -p "$beforeBuild/source"
    if ! git -C "$source" archive "$before" | tar -x -C "$beforeBuild/source"; then
      echo "cannot take $before out of the repository at $source (a shallow clone lacks it:" \
        "git fetch --unshallow)" >&2
      exit 1
    fi
    if ! { cmake -S "$beforeBuild/source" -B "$beforeBuild/build" -DCMAKE_BUILD_TYPE=Release \
             -DSPELLRUN_TESTS=OFF -DSPELLRUN_BENCH=OFF &&
           cmake --build "$beforeBuild/build" -j "$buildJobs" --target spellrun-fairness; \
         } >"$work/build.log" 2>&1; then
      tail -30 "$work/build.log" >&2
      echo "the build of $before failed" >&2
      exit 1
    fi
  fi
  beforeProgram=$beforeBuild/build/spellrun-fairness
  beforeData=$beforeBuild/source
  beforeName=$before
else
  beforeName=$beforeProgram
fi
[[ -x $beforeProgram ]] || { echo "no earlier fairness check at $beforeProgram" >&2; exit 1; }

StageInput() {  # stage -> the pair on stdout, as the editor sends it
  if [[ $1 == pair ]]; then
    grep -hv '^/' "$pairTiles" "$pairPlacement"
  else
    grep -hv '^/' "$afterData/mapdata/stage$1.txt" "$afterData/mapdata/enemypos$1.txt"
  fi
}

# One check on one stage: its answer, its times and its passes in $work.
Measure() {  # which(before|after) stage run
  local which=$1 stage=$2 run=$3 program data theme extra=()
  local out=$work/$which.$stage.$run
  if [[ $which == before ]]; then program=$beforeProgram data=$beforeData; else
    program=$after data=$afterData extra=(--count-passes)
  fi
  theme=$stage
  [[ $stage == pair ]] && theme=1
  StageInput "$stage" >"$work/input.$stage"
  /usr/bin/time -f '%e %U %S' -o "$out.time" taskset -c "$cores" \
    "$program" --data "$data" --theme "$theme" "${extra[@]}" <"$work/input.$stage" \
    >"$out.answer" 2>"$out.err"
  local status=$?
  if ((status != 0)) || ! grep -q '^done$' "$out.answer"; then
    echo "the $which check on stage $stage ended with status $status:" >&2
    tail -5 "$out.err" "$out.answer" >&2
    exit 1
  fi
}

Median() {  # numbers on stdin -> their median
  sort -g | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}

Figure() {  # which stage field(wall|cpu|peak|passes) -> one value a run
  local which=$1 stage=$2 field=$3 run
  for ((run = 1; run <= runs; run++)); do
    local out=$work/$which.$stage.$run
    case $field in
      wall) awk '{ print $1 }' "$out.time" | tail -1 ;;
      cpu) awk '{ print $2 + $3 }' "$out.time" | tail -1 ;;
      peak) awk '$1 == "cost" { print $3 }' "$out.answer" ;;
      passes) sed -n 's/^passes \([0-9]*\) searched.*/\1/p' "$out.err" ;;
    esac
  done
}

Answer() {  # which stage run [places] -> its answer without the cost line (and with "places",
  # the loss lines without their places)
  grep -v '^cost ' "$work/$1.$2.$3.answer" | if [[ ${4:-} == places ]]; then sed 's/^loss .*/loss/'; else cat; fi
}

afterName=$(git -C "$source" rev-parse --short HEAD 2>/dev/null || echo 'this tree')
startLoad=$(cut -d' ' -f1-3 /proc/loadavg)
for ((run = 1; run <= runs; run++)); do
  for stage in $stages; do
    if ((run % 2)); then order="before after"; else order="after before"; fi
    for which in $order; do
      echo "run $run of $runs, stage $stage: the $which check ..." >&2
      Measure "$which" "$stage" "$run"
    done
  done
done
endLoad=$(cut -d' ' -f1-3 /proc/loadavg)

Ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.1f x", a / b; else print "-" }'; }

echo "The fairness check of $afterName ($after)" \
  "against $beforeName, side by side on cores $cores, median of $runs runs" \
  "(load average $startLoad at the start, $endLoad at the end):"
echo
echo "| stage | passes | wall before | wall after | faster | CPU before | CPU after | peak before | peak after | smaller | answer |"
echo "|---|---|---|---|---|---|---|---|---|---|---|"
for stage in $stages; do
  wallB=$(Figure before "$stage" wall | Median) wallA=$(Figure after "$stage" wall | Median)
  cpuB=$(Figure before "$stage" cpu | Median) cpuA=$(Figure after "$stage" cpu | Median)
  peakB=$(Figure before "$stage" peak | Median) peakA=$(Figure after "$stage" peak | Median)
  passes=$(Figure after "$stage" passes | Median)
  answer=same
  for ((run = 1; run <= runs; run++)); do
    if ! cmp -s <(Answer after "$stage" 1) <(Answer after "$stage" "$run"); then
      answer="differs between runs"
    elif ! cmp -s <(Answer before "$stage" "$run") <(Answer after "$stage" "$run"); then
      if cmp -s <(Answer before "$stage" "$run" places) <(Answer after "$stage" "$run" places); then
        [[ $answer == same ]] && answer="same but loss places"
      else
        answer=differs
      fi
    fi
  done
  printf '| %s | %s | %.1f s | %.1f s | %s | %.1f s | %.1f s | %d MiB | %d MiB | %s | %s |\n' \
    "$stage" "$(awk -v p="$passes" 'BEGIN { printf "%.2f M", p / 1e6 }')" "$wallB" "$wallA" \
    "$(Ratio "$wallB" "$wallA")" "$cpuB" "$cpuA" "$peakB" "$peakA" "$(Ratio "$peakB" "$peakA")" "$answer"
done
for stage in $stages; do
  for ((run = 1; run <= runs; run++)); do
    if ! cmp -s <(Answer before "$stage" "$run" places) <(Answer after "$stage" "$run" places); then
      echo
      echo "stage $stage, run $run: the answers differ (before <, after >):"
      diff <(Answer before "$stage" "$run") <(Answer after "$stage" "$run")
      break
    fi
  done
done
