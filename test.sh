#!/usr/bin/env bash
# Installs what is missing, builds everything in Release and runs the whole
# test suite; then builds it again with AddressSanitizer and
# UndefinedBehaviorSanitizer and runs it there too.
set -euo pipefail
cd "$(dirname "$0")"
tools/install-deps.sh
jobs=$(nproc)

echo "== Release build and tests"
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$jobs"
(cd build && ctest --output-on-failure -j"$jobs")

echo "== Sanitizer build (address, undefined) and tests"
# The fuzz targets carry their own sanitizers, and the real-window test runs
# the system's graphics stack, whose own leaks are not ours to report; the
# browser tests run the browser build, which no sanitizer build makes; the
# flash check's replays are the play-test replays again, drawn (its counting
# is tested here all the same).
cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DSPELLRUN_SANITIZE=address,undefined -DSPELLRUN_BENCH=OFF >/dev/null
cmake --build build-sanitize -j"$jobs"
export ASAN_OPTIONS=abort_on_error=1:detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
(cd build-sanitize && ctest --output-on-failure -j"$jobs" -LE 'fuzz|window|playtest|web|flashcheck')
