#!/usr/bin/env bash
# Runs a benchmark once, briefly, and checks that it ended well and printed
# each of its figures: a smoke test, with no assertion on any time, so that
# a change that breaks a benchmark fails the test suite.
#
# Usage: smoke.sh [--xvfb] FIGURE... -- COMMAND [ARGUMENT...]
#   --xvfb   run the command under an Xvfb of its own
#   FIGURE   an extended regular expression the output must match
# Exit 0 pass, 1 fail, 77 skipped (--xvfb without Xvfb installed).
set -uo pipefail

xvfb=0
figures=()
while (($# > 0)) && [[ $1 != -- ]]; do
  if [[ $1 == --xvfb ]]; then
    xvfb=1
  else
    figures+=("$1")
  fi
  shift
done
[[ ${1:-} == -- ]] && shift
(($# > 0)) || { echo "usage: smoke.sh [--xvfb] FIGURE... -- COMMAND [ARGUMENT...]" >&2; exit 1; }

work=$(mktemp -d)
source "$(dirname "$0")/../tests/window/session.sh"
xvfbPid=""
CleanUp() {
  local status=$?
  trap - EXIT INT TERM
  StopProcess "$xvfbPid"
  rm -rf "$work"
  exit "$status"
}
TrapCleanUp

if ((xvfb)); then
  command -v Xvfb >/dev/null || { echo "SKIP: Xvfb is not installed"; exit 77; }
  StartXvfb /dev/null "$work"
fi

"$@" >"$work/output" 2>&1
status=$?
cat "$work/output"
((status == 0)) || { echo "FAIL: $1 ended with exit status $status"; exit 1; }
for figure in "${figures[@]}"; do
  grep -Eq -- "$figure" "$work/output" || { echo "FAIL: no figure matching '$figure'"; exit 1; }
done
echo "PASS: every figure is there"
