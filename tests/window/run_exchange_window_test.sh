#!/usr/bin/env bash
# The stage exchange from the real game in a real X window, against the real
# spellrun-server (SQLite in the test's scratch folder, on a free port of
# 127.0.0.1), both started and stopped here:
#   1. a stage uploaded to the exchange is listed once the server's
#      verification passes it;
#   2. the game, started with --server, opens the exchange from the title
#      (Tab) and lists it; its page opens; "play" downloads its files, kept
#      by their id in the player's data folder, and the stage is played to
#      its end with real key presses;
#   3. the finished run is sent under a name typed in the game, verified by
#      the server and first on the stage's leaderboard, which the page shows;
#   4. that run raced as a ghost: the ahead/behind time shows over the play;
#   5. Escape leaves the overlay, and the game ends with 0.
#
# Usage: run_exchange_window_test.sh <spellrun> <spellrun-server> [artefact folder [pictures folder]]
# A failing run leaves its screenshots and both programs' output in the
# artefact folder; a pictures folder, when named, gets the overlay, the
# stage's page and the race as PNG.
# Exit 0 pass, 1 fail, 77 skipped (a tool is missing).
set -uo pipefail

usage="usage: run_exchange_window_test.sh <spellrun> <spellrun-server> [artefact folder [pictures folder]]"
game=${1:?$usage}
server=${2:?$usage}
artefacts=${3:-$(dirname "$game")/exchange-window-test-artifacts}
pictures=${4:-}
expected=$(cd "$(dirname "$0")" && pwd)/expected

source "$(dirname "$0")/session.sh"
RequireTools Xvfb xdotool xwd convert compare curl python3
[[ -x $game ]] || { echo "FAIL: no game at $game"; exit 1; }
[[ -x $server ]] || { echo "FAIL: no server at $server"; exit 1; }

BeginSession
serverPid=""
CleanUp() {
  local status=$?
  StopProcess "$serverPid"
  EndSession "$status"
}
TrapCleanUp
export XDG_DATA_HOME=$work/data LANG=C.UTF-8
unset LANGUAGE LC_ALL LC_MESSAGES

shotNumber=0
Screenshot() {  # name: sets shot
  shotNumber=$((shotNumber + 1))
  shot=$artefacts/$(printf '%03d' "$shotNumber")-$1.xwd
  xwd -silent -id "$window" >"$shot" || Fail "cannot take a screenshot"
}
Keep() {  # name: the last screenshot, for the pictures folder
  [[ -n $pictures ]] || return 0
  mkdir -p "$pictures" && convert "xwd:$shot" "$pictures/$1.png"
}
IsColour() {  # image x y r g b: within 40 on every channel
  local r g b
  read -r r g b <<<"$(convert "xwd:$1" -format \
    "%[fx:round(255*p{$2,$3}.r)] %[fx:round(255*p{$2,$3}.g)] %[fx:round(255*p{$2,$3}.b)]" info:)"
  [[ -n $b ]] && ((r - $4 < 40 && $4 - r < 40 && g - $5 < 40 && $5 - g < 40 &&
    b - $6 < 40 && $6 - b < 40))
}
Differing() {  # expected.png shot: pixels more than 15 % off
  compare -metric AE -fuzz 15% "$1" "xwd:$2" null: 2>&1 >/dev/null |
    awk '/^[0-9.e+]+$/ {printf "%d", $1 + 0; found = 1} END {if (!found) print -1}'
}
Playing() { IsColour "$1" 10 8 0 255 0; }  # the health bar, full
NotPlaying() { ! Playing "$1"; }
OverTheTitle() { (($(Differing "$expected/ja/title.png" "$1") > 40000)); }
# The title, with the exchange's line at its foot.
AtTheTitle() { local d; d=$(Differing "$expected/ja/title.png" "$1"); ((d >= 0 && d < 6000)); }
# The ghost's ahead/behind time, green or red, in the middle of the top line.
GhostTime() {
  convert "xwd:$1" -crop 400x30+250+2 +repage -alpha off -fuzz 10% -fill magenta \
    -opaque '#8CFF8C' -opaque '#FF7878' -fill black +opaque magenta -format '%[fx:mean]' info: |
    awk '{exit !($1 > 0.002)}'
}
WaitFor() {  # what seconds check: polls screenshots until check holds
  local what=$1 seconds=$2 check=$3
  local deadline=$((SECONDS + seconds))
  while :; do
    Screenshot "$what"
    "$check" "$shot" && return 0
    ((SECONDS < deadline)) || Fail "$what: not within $seconds s"
    sleep 0.3
  done
}
Press() {  # key [times]
  for _ in $(seq "${2:-1}"); do
    Hold "$1" 0.15
    sleep 0.2
  done
}
Api() { curl -sS --max-time 10 "$@"; }
Json() { python3 -c "import json, sys; d = json.load(sys.stdin); print($1)"; }
WaitForApi() {  # what seconds path python-condition-on-d
  local deadline=$((SECONDS + $2)) body
  while :; do
    body=$(Api "$base$3") && [[ $(Json "bool($4)" <<<"$body" 2>/dev/null) == True ]] && return 0
    ((SECONDS < deadline)) || Fail "$1: not within $2 s (last answer: $body)"
    sleep 0.5
  done
}

StartXvfb "$artefacts/xvfb.log" "$work"

# --- 1. the exchange, and a stage uploaded to it ---------------------------------
XDG_DATA_HOME=$work/server "$server" --listen 127.0.0.1:0 --database "sqlite://$work/exchange.sqlite" \
  --workers 2 >"$artefacts/server.log" 2>&1 &
serverPid=$!
for _ in $(seq 100); do
  grep -q 'listening on http://127.0.0.1:[0-9]*/' "$artefacts/server.log" && break
  Running "$serverPid" || Fail "the server ended at its start (see server.log)"
  sleep 0.1
done
base=$(grep -o 'http://127.0.0.1:[0-9]*' "$artefacts/server.log" | head -n1)
[[ -n $base ]] || Fail "the server named no address within 10 s"
Log "exchange at $base"
makerKey=$(Api -X POST -d '{"name": "Maker"}' "$base/api/players" | Json 'd["key"]') ||
  Fail "no player made"
# A flat field to walk to its end: ground on the lowest five rows, no enemy.
python3 - "$work/upload.json" <<'EOF'
import json, sys
tiles = "".join(",".join("1" if r >= 15 else "0" for _ in range(129)) + "\n" for r in range(20))
enemies = "".join(",".join("0" for _ in range(129)) + "\n" for _ in range(20))
json.dump({"title": "A flat field", "description": "Walk to its end.", "stage": tiles,
           "enemies": enemies}, open(sys.argv[1], "w"))
EOF
stage=$(Api -X POST -H "Authorization: Bearer $makerKey" --data @"$work/upload.json" \
  "$base/api/stages" | Json 'd["id"]') || Fail "the stage was not taken"
WaitForApi "the stage listed" 240 "/api/stages/$stage" 'd["state"] == "listed"'
Log "stage $stage listed"

# --- 2. listed in the game, downloaded and played -------------------------------
StartGame game --server "$base"
WaitFor title 30 AtTheTitle
Press Tab
WaitFor overlay 30 OverTheTitle
# The list's rows: the sort, the filter, the address, then the stages; the
# filter on the players' stages leaves ours first.
Press Down
Press Right
Press Down 2
sleep 1
Screenshot list
Keep overlay
Press Return
sleep 2
Press Return  # play
kept=$XDG_DATA_HOME/spellrun/exchange/stages/stage$stage.txt
for _ in $(seq 100); do [[ -s $kept ]] && break; sleep 0.2; done
[[ -s $kept ]] || Fail "the stage's files were not kept by their id in the data folder (found: $(find "$work" -name "stage$stage.txt"))"
Log "downloaded, kept as $(basename "$kept")"
WaitFor play 30 Playing
xdotool keydown Right
WaitFor "the end of the stage" 90 NotPlaying
xdotool keyup Right
Log "the stage played to its end"

# --- 3. the run sent, verified, ranked -----------------------------------------
sleep 1
Press Down   # "send"
Press Return
sleep 1
xdotool type --delay 120 Tester
Press Return
WaitForApi "the run verified and ranked" 120 "/api/stages/$stage/leaderboard" \
  'd["runs"] and d["runs"][0]["player"] == "Tester" and d["runs"][0]["rank"] == 1'
Log "the run is verified and first on the stage's leaderboard"
run=$(Api "$base/api/stages/$stage/leaderboard" | Json 'd["runs"][0]["id"]')
verified=$(Api "$base/api/runs/$run" | Json 'd["passes"]')
counted=$(Api "$base/api/runs/$run/replay.txt" | awk '$1 == "end" {print $2}')
[[ -n $verified && $verified == "$counted" ]] ||
  Fail "the server verified $verified passes, the game counted ${counted:-none}"
Log "the server's re-simulation counted the game's $counted passes"
sleep 3  # the page asks for its leaderboard again
Screenshot page
Keep page

# --- 4. the run raced as a ghost ----------------------------------------------------
# The sent row gone, the first entry, ours, is the chosen row: race it.
Press Return
WaitFor race 30 Playing
xdotool keydown Right
sleep 2
WaitFor "the ghost's time" 20 GhostTime
Keep race
xdotool keyup Right
Log "raced as a ghost, its time over the play"

# --- 5. out ------------------------------------------------------------------------
Press Escape
sleep 1
Press Escape
WaitFor "back at the title" 20 AtTheTitle
xdotool key --delay 12 Escape
WaitForExit 30
((exitCode == 0)) || Fail "the game ended with exit code $exitCode"
Log "PASS"
