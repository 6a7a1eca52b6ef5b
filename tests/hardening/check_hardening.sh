#!/usr/bin/env bash
# Each program given is built as _FORTIFY_SOURCE=2 and
# -fstack-protector-strong build it: it calls the stack protector's check
# and the C library's checked forms of the printf and buffer functions (the
# compiler keeps the plain form only where it cannot know a buffer's size).
#   check_hardening.sh PROGRAM...
set -uo pipefail
(($# > 0)) || { echo "usage: check_hardening.sh PROGRAM..." >&2; exit 2; }
failures=0
for program in "$@"; do
  name=$(basename "$program")
  calls=$(nm -D --undefined-only "$program" | awk '{ print $NF }' | sed 's/@.*//' | sort -u)
  missing=""
  for wanted in __stack_chk_fail __snprintf_chk __vsnprintf_chk __fprintf_chk __memcpy_chk; do
    grep -qxF "$wanted" <<<"$calls" || missing+=" $wanted"
  done
  if [[ -n $missing ]]; then
    echo "FAIL: $name does not call$missing"
    failures=$((failures + 1))
  else
    echo "$name: hardened"
  fi
done
((failures == 0))
