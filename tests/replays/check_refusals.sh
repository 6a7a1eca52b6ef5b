#!/usr/bin/env bash
# The game and the headless replay player refuse the same replays with the
# same one-line reason, quickly and within a memory bound, whatever the file
# asks for; control characters from a file never reach the terminal raw, and
# the player's advice to write replays anew is kept for replays that played.
#   check_refusals.sh SPELLRUN SPELLRUN_PLAYTEST FIXTURES [MEMORY_LIMIT_KB]
# MEMORY_LIMIT_KB 0 runs without a limit (AddressSanitizer reserves terabytes
# of address space for itself).
set -uo pipefail
game=$1 player=$2 fixtures=$3 limit_kb=${4:-$((600 * 1024))}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$fixtures"/*.txt "$work"/
mkfifo "$work/fifo.txt"
mkdir "$work/folder.txt"
# Reading any replay holds a line buffer; the player's own copy of a stage
# replay's keys is at most a day of passes (5 MB): 600 MB of address space,
# the programs and their libraries included, is far more than either needs,
# and far less than what the files ask for.
((limit_kb > 0)) || limit_kb=unlimited
faults=0
for file in "$work"/*.txt "$work/missing.txt"; do
  name=${file##*/}
  game_said=$( (ulimit -v $limit_kb; unset DISPLAY WAYLAND_DISPLAY
    timeout 10 "$game" --replay "$file") 2>&1 >/dev/null)
  game_status=$?
  player_said=$( (ulimit -v $limit_kb; timeout 10 "$player" --replay "$file") 2>&1)
  player_status=$?
  game_reason=${game_said#*can play: }
  player_reason=${player_said#*can play: }
  if [[ $game_status -ne 2 || $player_status -ne 2 ]]; then
    echo "$name: exit status $game_status (game) and $player_status (player), not 2 and 2" >&2
    echo "  game: $game_said" >&2
    echo "  player: $player_said" >&2
    faults=$((faults + 1))
  elif [[ $game_reason != "$player_reason" || $game_said != *"can play: "* ]]; then
    echo "$name: the reasons differ:" >&2
    echo "  game:   $game_said" >&2
    echo "  player: $player_said" >&2
    faults=$((faults + 1))
  elif [[ "$game_said$player_said" == *$'\e'* || "$game_said$player_said" == *$'\a'* ]]; then
    echo "$name: a control character reached the terminal" >&2
    faults=$((faults + 1))
  elif [[ $player_said == *"changed since"* || $player_said == *"--replays"* ]]; then
    echo "$name: the player advises writing replays anew for a file it could not play" >&2
    faults=$((faults + 1))
  else
    echo "$name: both refuse it: $game_reason"
  fi
done
exit $((faults > 0))
