#!/usr/bin/env bash
# The exchange under load, on loopback only: CLIENTS clients browsing and
# downloading for SECONDS against the bare HTTP floor (the same HTTP stack,
# no database), against one server on SQLite and against two server
# processes on one PostgreSQL (a scratch cluster this script starts and
# removes); then how fast verification goes with one worker: RUNS runs of
# stage 1's stored replay, and the flat fixture stage through the whole
# fairness check. Prints a table in the README's form.
#   measure.sh BUILD [SECONDS=60] [CLIENTS=200] [RUNS=100]
set -euo pipefail
build=$(cd "$1" && pwd) seconds=${2:-60} clients=${3:-200} runs=${4:-100}
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
scratch=$(mktemp -d /tmp/spellrun-exchange-bench.XXXXXX)
source "$source_dir/tests/server/scratch_postgres.sh"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  StopPostgres "$scratch"
  rm -rf "$scratch"
}
trap cleanup EXIT
threads=$((4 * $(nproc)))
cat >"$scratch/settings" <<SETTINGS
measure-shipped-stages no
connections-per-address 100000
runs-per-hour 100000
runs-per-hour-per-address 100000
SETTINGS

FreePort() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
WaitFor() { for _ in $(seq 300); do curl -sf "http://127.0.0.1:$1/$2" >/dev/null && return 0; sleep 0.1; done; return 1; }
Peak() { awk '/VmHWM/ {printf "%.0f", $2 / 1024}' "/proc/$1/status"; }
Serve() {  # PORT DATABASE WORKERS: starts a server, its pid in $served
  "$build/spellrun-server" --listen "127.0.0.1:$1" --database "$2" --workers "$3" \
    --settings "$scratch/settings" 2>>"$scratch/server.log" &
  served=$!
  pids+=("$served")
  WaitFor "$1" health
}
Load() {  # PORT... : the load's figures line
  local args=()
  for p in "$@"; do args+=(--port "$p"); done
  "$build/bench/server/spellrun_load" "${args[@]}" --stage "$stage1" --clients "$clients" --seconds "$seconds"
}
Row() {  # NAME FIGURES MEMORY
  local rps p50 p99 errors
  read -r rps p50 p99 errors < <(awk '{print $4, $6, $9, $12}' <<<"$2")
  local ratio
  ratio=$(awk -v a="$rps" -v b="${floor_rps:-$rps}" 'BEGIN {printf "%.2f", a / b}')
  printf '| %s | %d | %s | %s ms | %s ms | %s | %s | %s |\n' "$1" "$clients" "$rps" "$p50" "$p99" \
    "$errors" "$3" "$ratio"
}

echo "| run | clients | requests/s | p50 | p99 | errors | peak memory (VmHWM) | against the floor |"
echo "|---|---|---|---|---|---|---|---|"
stage1=$(python3 -c "import hashlib;print(hashlib.sha256(open('$build/mapdata/stage1.txt','rb').read()).hexdigest())")
# The floor first; the stage's id is only a path to it.
port=$(FreePort)
"$build/bench/server/spellrun_bare_http" "$port" "$threads" &
pids+=($!)
WaitFor "$port" ""
figures=$(Load "$port")
floor_rps=$(awk '{print $4}' <<<"$figures")
Row "bare HTTP floor" "$figures" "$(Peak "${pids[-1]}") MB"

port=$(FreePort)
Serve "$port" "sqlite:$scratch/bench.sqlite" 0
stage1=$(curl -s "http://127.0.0.1:$port/api/stages?q=stage%201" | python3 -c 'import json,sys; print(json.load(sys.stdin)["stages"][0]["id"])')
figures=$(Load "$port")
Row "SQLite, 1 server" "$figures" "$(Peak "$served") MB"
kill "$served"

url=$(StartPostgres "$scratch")
first=$(FreePort) second=$(FreePort)
Serve "$first" "$url" 0
one=$served
Serve "$second" "$url" 0
two=$served
figures=$(Load "$first" "$second")
Row "PostgreSQL, 2 servers" "$figures" "$(Peak "$one") + $(Peak "$two") MB"
kill "$one" "$two"

# Verification with one worker: runs, then a stage through the fairness check.
port=$(FreePort)
Serve "$port" "sqlite:$scratch/throughput.sqlite" 1
python3 - "$port" "$source_dir" "$runs" <<'PYTHON'
import json, os, sys, time, urllib.request
port, source, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
def call(method, path, body=None, key=None):
    request = urllib.request.Request(f"http://127.0.0.1:{port}{path}", method=method,
        data=json.dumps(body).encode() if body is not None else None,
        headers={"Authorization": f"Bearer {key}"} if key else {})
    with urllib.request.urlopen(request) as answer:
        return json.load(answer)
key = call("POST", "/api/players", {"name": "Bench"})["key"]
replay = open(os.path.join(source, "tools/playtest/replays/stage1.txt")).read()
start = time.time()
ids = [call("POST", "/api/runs", {"stage": 1, "replay": replay + f"# run {n}\n"}, key)["id"]
       for n in range(runs)]
while any(call("GET", f"/api/runs/{i}")["state"] == "pending" for i in ids[-1:] + ids[:1]):
    time.sleep(0.05)
took = time.time() - start
verified = sum(call("GET", f"/api/runs/{i}")["state"] == "verified" for i in ids)
print(f"| runs verified per second per core | {runs / took:.1f} ({verified} of {runs} in {took:.1f} s, one worker) |")
fixtures = os.path.join(source, "tests/fixtures/server")
stage = call("POST", "/api/stages", {"title": "Bench", "stage": open(os.path.join(fixtures, "flat_stage.txt")).read(),
             "enemies": open(os.path.join(fixtures, "empty_enemypos.txt")).read()}, key)
start = time.time()
while call("GET", f"/api/stages/{stage['id']}")["state"] == "pending":
    time.sleep(0.2)
took = time.time() - start
print(f"| stages verified per hour per core | {3600 / took:.0f} (the flat fixture stage in {took:.1f} s: checker, bot, human model's search and 50 playings) |")
PYTHON
