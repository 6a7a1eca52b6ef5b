#!/bin/sh
# The fairness check on one stage with each number of jobs given, fed as the
# editor feeds it (the tile rows, then the enemy rows, no comment lines):
# every answer but the cost line must be the same, and the check must end.
# The first answer is printed whole.
#   jobs_agree.sh FAIRNESS DATA STAGE JOBS...
set -u
fairness=$1 data=$2 stage=$3
shift 3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
grep -hv '^/' "$data/mapdata/stage$stage.txt" "$data/mapdata/enemypos$stage.txt" > "$work/stage"
first=""
for jobs in "$@"; do
  "$fairness" --data "$data" --theme "$stage" --jobs "$jobs" < "$work/stage" > "$work/out" || exit 1
  grep -q '^done$' "$work/out" || { echo "FAIL: --jobs $jobs did not end"; cat "$work/out"; exit 1; }
  grep -v '^cost ' "$work/out" > "$work/answer.$jobs"
  if [ -z "$first" ]; then
    first=$jobs
    echo "--jobs $jobs answered:"
    cat "$work/out"
  elif ! cmp -s "$work/answer.$first" "$work/answer.$jobs"; then
    echo "FAIL: --jobs $first and --jobs $jobs answer differently:"
    diff "$work/answer.$first" "$work/answer.$jobs"
    exit 1
  fi
  grep '^cost ' "$work/out" | sed "s/^/--jobs $jobs: /"
done
echo "PASS: the same answer with --jobs $*"
