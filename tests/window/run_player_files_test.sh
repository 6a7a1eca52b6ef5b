#!/usr/bin/env bash
# The player's own files under hostile conditions, with the real game in a
# real X window (its own Xvfb):
#   recordings
#   1. with no display, --record FILE exits 255 and leaves FILE byte for byte
#      and nothing beside it;
#   2. a FIFO, a read-only file or a repeated --record is refused with one
#      line and exit 2 before any window (a FIFO never blocks the game);
#   3. killed mid-run (SIGKILL), the game leaves FILE as it was and the run
#      so far in FILE.partial, which plays;
#   4. SIGHUP ends the run as SIGTERM does: exit 0, the recording in place;
#   5. a reader of the game's stderr that goes away does not end the game;
#   6. a recording that cannot be written whole (a file size limit) exits 3,
#      FILE as it was, the partial beside it;
#   settings
#   7. a file with a line this game does not know keeps every line across a
#      run that changes a choice (F10), the known one changed;
#   8. a settings file that is a symbolic link is still a link after such a
#      run, to the updated file, with its permissions.
#
# Usage: run_player_files_test.sh <spellrun> <spellrun_playtest> [artefact folder]
# Exit 0 pass, 1 fail, 77 skipped (a tool is missing).
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
usage="usage: run_player_files_test.sh <spellrun> <spellrun_playtest> [artefact folder]"
game=${1:?$usage}
playtest=${2:?$usage}
artefacts=${3:-$(dirname "$game")/player-files-test-artifacts}

source "$here/session.sh"
RequireTools Xvfb xdotool
[[ -x $game && -x $playtest ]] || { echo "FAIL: no game or play-test tool"; exit 1; }

BeginSession

older="the player's older recording"
Older() {  # file: a fresh older recording
  printf '%s\n' "$older" >"$1"
}
Unchanged() {  # file what
  [[ $(cat "$1") == "$older" ]] || Fail "$2: the older file changed: $(head -c 80 "$1")"
}

# Starts stage 1 and plays a little: walking, jumping, casting.
PlayALittle() {
  Hold x 0.3
  xdotool keydown Right
  for _ in 1 2 3; do
    Hold x 0.2
    Hold s 0.15
    sleep 0.3
  done
  xdotool keyup Right
}

# --- 1. no display ------------------------------------------------------------

Older "$work/run.txt"
DISPLAY= WAYLAND_DISPLAY= "$game" --record "$work/run.txt" >"$artefacts/nodisplay.log" 2>&1
status=$?
((status == 255)) || Fail "without a display the game exited with $status, not 255"
Unchanged "$work/run.txt" "no display"
[[ ! -e $work/run.txt.partial ]] || Fail "no display: a partial recording was left behind"
Log "1. no display: exit 255, the recording's file byte for byte as it was"

# --- 2. refused before any window -------------------------------------------

mkfifo "$work/fifo.txt"
Older "$work/read-only.txt"
chmod 0444 "$work/read-only.txt"
for bad in "--record $work/fifo.txt" "--record $work/read-only.txt" \
  "--record $work/a.txt --record $work/b.txt"; do
  # shellcheck disable=SC2086
  timeout 10 "$game" $bad >"$work/out" 2>"$work/err"
  status=$?
  ((status == 2)) || Fail "spellrun $bad exited with $status, not 2"
  [[ $(grep -c . "$work/err") -ge 1 && ! -s $work/out ]] || Fail "spellrun $bad said nothing"
  Log "2. refused with exit 2: $(head -n1 "$work/err")"
done
Unchanged "$work/read-only.txt" "read-only"

StartXvfb "$artefacts/xvfb.log" "$work"

# --- 3. killed mid-run --------------------------------------------------------

Older "$work/run.txt"
StartGame killed --record "$work/run.txt"
PlayALittle
sleep 1.5  # the partial file is flushed every second
kill -9 "$gamePid"
WaitForExit 10
Unchanged "$work/run.txt" "SIGKILL"
[[ -s $work/run.txt.partial ]] || Fail "SIGKILL: no partial recording"
"$playtest" --data "$(dirname "$game")" --replay "$work/run.txt.partial" >"$artefacts/partial.log" 2>&1 ||
  Fail "the partial recording does not play: $(cat "$artefacts/partial.log")"
Log "3. SIGKILL: the older file kept, the run so far in run.txt.partial: $(cat "$artefacts/partial.log")"

# --- 4. SIGHUP ----------------------------------------------------------------

rm -f "$work/run.txt.partial"
StartGame hangup --record "$work/run.txt"
PlayALittle
kill -HUP "$gamePid"
WaitForExit 10
((exitCode == 0)) || Fail "SIGHUP: exit code $exitCode, not 0"
[[ $(tail -n1 "$work/run.txt") =~ ^end\ [0-9]+\ [0-9a-f]{8}$ ]] ||
  Fail "SIGHUP: the recording is not in place: $(tail -n1 "$work/run.txt")"
[[ ! -e $work/run.txt.partial ]] || Fail "SIGHUP: the partial file is still there"
Log "4. SIGHUP: exit 0, the recording in place with its end line"

# --- 5. a reader of stderr that goes away -------------------------------------

(
  SDL_AUDIODRIVER=dummy "$game" --record "$work/piped.txt" 2>&1 >/dev/null | head -c 1 >/dev/null
  echo "${PIPESTATUS[0]}" >"$work/piped.status"
) &
piper=$!
deadline=$((SECONDS + 60))
until window=$(GameWindow) && [[ -n $window ]]; do
  ((SECONDS < deadline)) || Fail "piped: no window"
  sleep 0.2
done
xdotool mousemove --window "$window" 450 320
xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
PlayALittle  # the casts' lines meet the closed pipe
Hold Escape 0.2
wait "$piper"
[[ $(cat "$work/piped.status") == 0 ]] ||
  Fail "with its stderr reader gone the game ended with $(cat "$work/piped.status")"
[[ $(tail -n1 "$work/piped.txt") =~ ^end\  ]] || Fail "piped: the recording is not whole"
Log "5. a stderr reader that went away: exit 0, the recording whole"

# --- 6. a recording that cannot be written whole ------------------------------

Older "$work/run.txt"
(
  ulimit -f 1  # a kilobyte: the recording outgrows it within seconds
  SDL_AUDIODRIVER=dummy exec "$game" --record "$work/run.txt"
) >"$artefacts/full.log" 2>&1 &
gamePid=$!
deadline=$((SECONDS + 60))
until window=$(GameWindow) && [[ -n $window ]]; do
  ((SECONDS < deadline)) || Fail "full: no window"
  sleep 0.2
done
xdotool mousemove --window "$window" 450 320
xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
# How fast a recording grows depends on how evenly the passes come, so play
# until the limit is reached (the partial file is flushed every second).
for _ in $(seq 10); do
  PlayALittle
  (($(stat -c %s "$work/run.txt.partial" 2>/dev/null || echo 0) >= 1024)) && break
done
Hold Escape 0.2
WaitForExit 20
((exitCode == 3)) || Fail "a recording not written whole: exit code $exitCode, not 3"
grep -q "could not be written whole; what was written is in $work/run.txt.partial" \
  "$artefacts/full.log" || Fail "full: not said: $(cat "$artefacts/full.log")"
Unchanged "$work/run.txt" "full"
Log "6. a recording that could not be written whole: exit 3, the older file kept"

# --- 7. and 8. the settings file ----------------------------------------------

settings=$XDG_CONFIG_HOME/spellrun/settings
mkdir -p "$(dirname "$settings")" "$work/dotfiles"
printf '# mine\nvolume 7\nfit 0\n' >"$settings"
StartGame settings1
Hold F10 0.2
sleep 0.5
Hold Escape 0.2
WaitForExit 20
((exitCode == 0)) || Fail "settings: exit code $exitCode"
[[ $(cat "$settings") == $'# mine\nvolume 7\nfit 1' ]] ||
  Fail "settings: the file now reads: $(cat "$settings")"
grep -q 'line 2 ("volume 7") is not a setting this game knows' "$artefacts/settings1.log" ||
  Fail "settings: the unknown line was not named"
Log "7. a settings file with an unknown line kept it; F10's choice saved"

mv "$settings" "$work/dotfiles/spellrun"
chmod 0600 "$work/dotfiles/spellrun"
ln -s "$work/dotfiles/spellrun" "$settings"
StartGame settings2
Hold F10 0.2
sleep 0.5
Hold Escape 0.2
WaitForExit 20
[[ -L $settings ]] || Fail "the settings link was replaced by a file"
[[ $(cat "$work/dotfiles/spellrun") == $'# mine\nvolume 7\nfit 0' ]] ||
  Fail "the linked settings file reads: $(cat "$work/dotfiles/spellrun")"
[[ $(stat -c %a "$work/dotfiles/spellrun") == 600 ]] || Fail "the settings file lost its permissions"
Log "8. a settings link is still a link, to the updated file, 0600 kept"

Log "PASS"
