#!/usr/bin/env bash
# The browser build measured in headless chromium next to a bare canvas page
# (see measure.mjs): start-up, download size, pacing and CPU per frame.
# Usage: measure.sh SITE [seconds of play, default 60]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
site=${1:?usage: measure.sh SITE [seconds of play]}
[[ -f $site/spellrun.wasm ]] || { echo "no browser build in $site (cmake --build build --target spellrun_web)" >&2; exit 1; }
NODE_PATH=$here/../../node_modules exec node "$here/measure.mjs" "$site" "${2:-60}"
