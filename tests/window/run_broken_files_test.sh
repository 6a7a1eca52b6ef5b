#!/usr/bin/env bash
# The real game on broken data files, in a real X window (its own Xvfb). Each
# run copies the game and its data into a folder of its own, breaks a few
# files of one class, starts the game there, presses keys (X to start, then
# walking and casting) and checks that
#   - the game stays alive,
#   - it stays quiet: at most 40 lines on stderr, and each broken file named
#     in exactly one of them (those the game reads without fault, a
#     byte-order mark or a number beyond the float range, in none),
#   - and it ends with exit code 0 within one second of the way out the run
#     takes: Escape, closing the window, SIGTERM or SIGINT.
#
# Usage: run_broken_files_test.sh <spellrun> <close-window helper> <data folder> [artefact folder]
# The data folder holds the game's data as built (bgm, graph, key, magic,
# enemydata, mapdata). A failing run leaves the game's output in the artefact
# folder. Exit 0 pass, 1 fail, 77 skipped (a tool is missing).
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
usage="usage: run_broken_files_test.sh <spellrun> <close-window helper> <data folder> [artefact folder]"
game=${1:?$usage}
closeWindow=${2:?$usage}
data=${3:?$usage}
artefacts=${4:-$(dirname "$game")/broken-files-test-artifacts}

source "$here/session.sh"
RequireTools Xvfb xdotool
[[ -x $game ]] || { echo "FAIL: no game at $game"; exit 1; }
[[ -x $closeWindow ]] || { echo "FAIL: no close-window helper at $closeWindow"; exit 1; }
for folder in bgm graph key magic enemydata mapdata; do
  [[ -d $data/$folder ]] || { echo "FAIL: no $folder in $data"; exit 1; }
done

BeginSession

StartXvfb "$artefacts/xvfb.log" "$work"

# --- a run's folder and its broken files --------------------------------------

run=""
named=()    # files the run's stderr must name, once each
unnamed=()  # files it must not name

NewRun() {  # name: a fresh copy of the game and its data
  run=$work/$1
  mkdir -p "$run"
  cp "$game" "$run/spellrun"
  # -L: the build's text folders are links to the repo's, which Break must not touch.
  for folder in bgm graph key magic enemydata mapdata; do cp -rL "$data/$folder" "$run/"; done
  named=()
  unnamed=()
}

# Replaces a data file of the run (relative path) with a broken one.
Break() {  # how file
  local file=$run/$2 original=$data/$2
  rm -rf "$file"
  case $1 in
    bom | too-large-float) unnamed+=("$2") ;;
    *) named+=("$2") ;;
  esac
  case $1 in
    empty) : >"$file" ;;
    random) head -c 4096 /dev/urandom >"$file" ;;
    truncated) head -c 40 "$original" >"$file" ;;
    fifo) mkfifo "$file" ;;
    folder) mkdir "$file" ;;
    zero) ln -s /dev/zero "$file" ;;
    urandom) ln -s /dev/urandom "$file" ;;
    huge) truncate -s 200M "$file" ;;
    # A PNG header declaring w x h pixels (hexadecimal, 4 bytes each), and
    # nothing after it.
    png-ea60) printf '\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\xea\x60\0\0\xea\x60\x08\x06\0\0\0\0\0\0\0' >"$file" ;;
    png-4e20) printf '\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\x4e\x20\0\0\x4e\x20\x08\x06\0\0\0\0\0\0\0' >"$file" ;;
    # A BMP declaring 100000 x 100000 pixels at 24 bits.
    bmp-huge) printf 'BM\x46\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0\xa0\x86\x01\0\x60\x79\xfe\xff\x01\0\x18\0' >"$file" ;;
    # The real picture with its pixel data overwritten.
    damaged)
      cp "$original" "$file"
      head -c 64 /dev/urandom | dd of="$file" bs=1 seek=100 conv=notrunc status=none
      ;;
    not-midi) cp "$data/graph/kumo.png" "$file" ;;
    # Well-formed MIDI whose only track ends where it starts.
    no-time) printf 'MThd\0\0\0\x06\0\0\0\x01\0\x60MTrk\0\0\0\x04\0\xff\x2f\0' >"$file" ;;
    # Read without fault: no line names these.
    bom) { printf '\xef\xbb\xbf' && cat "$original"; } >"$file" ;;
    too-large-float) awk -F, -v OFS=, 'NR == 2 {$6 = "1e39"} {print}' "$original" >"$file" ;;
    *) Fail "unknown way to break a file: $1" ;;
  esac
}

# --- playing a run --------------------------------------------------------------

# Starts the run's game (optionally through a wrapper command) and waits for
# its window; sets gamePid and window.
StartGame() {  # log file [wrapper words...]
  local log=$1
  shift
  SDL_AUDIODRIVER=dummy "$@" "$run/spellrun" >"$log" 2>&1 &
  gamePid=$!
  window=""
  local deadline=$((SECONDS + 60))
  while [[ -z $window ]]; do
    Running "$gamePid" || Fail "the game ended before showing a window (see $(basename "$log"))"
    ((SECONDS < deadline)) || Fail "no Spellrun window within 60 s"
    window=$(GameWindow)
    [[ -n $window ]] || sleep 0.2
  done
  # No window manager here: the pointer goes in first, then the focus.
  xdotool mousemove --window "$window" 100 100 2>/dev/null
  xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
}

# X starts the game, then the wizard walks right casting all three kinds.
PlayAWhile() {
  sleep 0.5
  Hold x 0.2
  sleep 1
  xdotool keydown Right
  for key in s c z s; do
    Hold "$key" 0.2
    sleep 0.2
  done
  xdotool keyup Right
  sleep 0.5
}

# Ends the game the given way and checks that it is gone with 0 within 1 s
# of the key, the close request or the signal having been sent.
Quit() {  # escape | close | term | int
  case $1 in
    escape) xdotool keydown Escape ;;
    close) "$closeWindow" "$window" || Fail "could not send WM_DELETE_WINDOW" ;;
    term) kill -TERM "$gamePid" ;;
    int) kill -INT "$gamePid" ;;
  esac
  local sent took
  sent=$(date +%s%N)
  while Running "$gamePid"; do
    (($(date +%s%N) - sent < 1000000000)) || Fail "the game was still running 1 s after $1"
    sleep 0.02
  done
  took=$((($(date +%s%N) - sent) / 1000000))
  ((took <= 1000)) || Fail "$1 took $took ms to end the game"
  [[ $1 == escape ]] && xdotool keyup Escape
  local exitCode=0
  wait "$gamePid" || exitCode=$?
  gamePid=""
  ((exitCode == 0)) || Fail "$1 ended the game with exit code $exitCode"
  Log "  $1 ended it with 0 after $took ms"
}

# stderr is short, and names each broken file once and the files read
# without fault never.
CheckQuiet() {  # log file
  local log=$1 lines file count
  lines=$(wc -l <"$log")
  ((lines <= 40)) || Fail "$lines lines on stderr (at most 40; see $(basename "$log"))"
  for file in "${named[@]}"; do
    count=$(grep -cF "spellrun: $file: " "$log")
    ((count == 1)) || Fail "$file is named in $count lines, not 1 (see $(basename "$log"))"
  done
  for file in "${unnamed[@]}"; do
    grep -qF "$file" "$log" && Fail "$file, which reads without fault, is named (see $(basename "$log"))"
  done
  Log "  stderr: $lines lines"
}

# One run: the game on the run's folder, played, then ended.
Play() {  # name quit [wrapper words...]
  local name=$1 quit=$2 log=$artefacts/$1.log
  shift 2
  Log "$name: ${named[*]}${unnamed[*]:+ (read without fault: ${unnamed[*]})}"
  StartGame "$log" "$@"
  PlayAWhile
  Running "$gamePid" || Fail "$name: the game died while playing (see $name.log)"
  Quit "$quit"
  CheckQuiet "$log"
}

# --- the runs -------------------------------------------------------------------

NewRun music-a
Break random bgm/title.mid
Break truncated bgm/stage1.mid
Break no-time bgm/gameclear.mid
Break folder bgm/gameover.mid
Play music-a escape

NewRun music-b
Break empty bgm/title.mid
Break not-midi bgm/stage1.mid
Break fifo bgm/gameover.mid
Break urandom bgm/gameclear.mid
Play music-b close

NewRun sounds
Break fifo bgm/damage.ogg
Break urandom bgm/death.ogg
Break empty bgm/fire2.ogg
Break random bgm/wind.ogg
Break huge bgm/ice.ogg
Play sounds escape

NewRun pictures
Break png-ea60 graph/kumo.png
Break png-4e20 graph/taiyou.png
Break bmp-huge graph/map.bmp
Break fifo graph/map2.bmp
Break zero graph/playerwiz.png
Break folder graph/effect1.png
Break damaged graph/turee.png
Break truncated graph/title.png
Break random graph/playerhp.png
Break urandom graph/enemy01.png
Break fifo graph/magic1.png
Play pictures escape

NewRun text-a
Break fifo mapdata/stage1.txt
Break zero mapdata/enemypos1.txt
Break urandom magic/magic.csv
Break bom key/keyconfig.csv
Break too-large-float enemydata/enemydata1.csv
Play text-a term

NewRun text-b
Break huge mapdata/stage1.txt
Break fifo mapdata/enemypos1.txt
Break zero enemydata/enemydata1.csv
Break folder key/keyconfig.csv
# A job started by a script inherits SIGINT ignored; the game keeps what it
# inherits, as programs do, so it is given the default back here.
Play text-b int env --default-signal=INT

# No font at all: fontconfig without a folder to look in, and the system's
# font folder hidden in a mount namespace of the game's own.
NewRun no-font
printf '<?xml version="1.0"?>\n<fontconfig></fontconfig>\n' >"$work/no-fonts.conf"
if unshare -rm true 2>/dev/null; then
  Play no-font escape env FONTCONFIG_FILE="$work/no-fonts.conf" unshare -rm \
    sh -c '{ [ ! -d /usr/share/fonts ] || mount -t tmpfs none /usr/share/fonts; } && exec "$0"'
  grep -q '^spellrun: no usable font' "$artefacts/no-font.log" || Fail "no-font: no line says there is no font"
else
  Log "no-font: skipped (no mount namespace of its own can be made here)"
fi

# The program alone, without its data folders.
NewRun no-data
rm -rf "${run:?}"/{bgm,graph,key,magic,enemydata,mapdata}
Play no-data escape
grep -qF "spellrun: no game data in $run" "$artefacts/no-data.log" ||
  Fail "no-data: no line names the folder the game looked in"

Log "PASS"
