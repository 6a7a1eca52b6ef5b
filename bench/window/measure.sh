#!/usr/bin/env bash
# What the real game costs next to a bare SDL2 program of ours, side by side
# in one run, measured from outside both: one Xvfb (which has no vsync, so
# each program's own pacing sets the rate), present_counter preloaded into
# each (it counts SDL_RenderPresent calls). The bare program (bare_sdl.c)
# opens the same 900 x 640 window with the same renderer and draws one
# full-window picture a frame, paced to 60 Hz.
#
# For each run: start to first presented frame (median of three launches),
# peak memory (VmHWM), and per phase passes per second, the longest gap
# between two passes, and CPU per frame of the program (all its threads) and
# of the X server. Phases:
#   title    the title screen, untouched (the bare program: its picture);
#   play     stage 1, walking right and left over the first screens, hopping
#            and casting all the while (the view scrolls both ways).
# The game runs twice: with music (SDL's disk audio driver writing to
# /dev/null, so the synthesizer works as it would with a sound card) and
# without audio (SDL_AUDIODRIVER=none: no audio device is opened at all).
#
# SDL_RENDER_DRIVER, when set, names the renderer of both programs; without
# it the game makes its own choice and the bare program uses the same one.
#
# Where it may (as root), it runs Xvfb and both programs at nice -10, so that
# other work on a shared machine disturbs them less; the header says so.
#
# Usage: measure.sh <spellrun> <spellrun_bare_sdl> <spellrun_present_counter.so>
#                   [seconds per phase, default 10]
set -uo pipefail

usage="usage: measure.sh <spellrun> <spellrun_bare_sdl> <spellrun_present_counter.so> [seconds]"
game=${1:?$usage}
bare=${2:?$usage}
counter=${3:?$usage}
seconds=${4:-10}
[[ -x $game ]] || { echo "no game at $game" >&2; exit 1; }
[[ -x $bare ]] || { echo "no bare program at $bare" >&2; exit 1; }
[[ -f $counter ]] || { echo "no present counter at $counter" >&2; exit 1; }
[[ $seconds =~ ^[0-9]+$ && $seconds -ge 1 ]] || { echo "seconds: a whole number, 1 or more" >&2; exit 1; }
counter=$(cd "$(dirname "$counter")" && pwd)/$(basename "$counter")
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed (tools/install-deps.sh)" >&2; exit 1; }
done

priority=()
nice -n -10 true 2>/dev/null && [[ $(nice -n -10 nice) == -10 ]] && priority=(nice -n -10)

work=$(mktemp -d)
source "$(dirname "$0")/../../tests/window/session.sh"
xvfbPid=""
pid=""
moverPid=""

CleanUp() {
  local status=$?
  trap - EXIT INT TERM
  rm -f "$work/moving"
  for p in $moverPid $pid $xvfbPid; do StopProcess "$p"; done
  rm -rf "$work"
  exit "$status"
}
TrapCleanUp

Die() {
  echo "measure: $*" >&2
  [[ -s $work/run.log ]] && sed 's/^/  output: /' "$work/run.log" >&2
  exit 1
}

StartXvfb "$work/xvfb.log" "$work" 1024x768x24 "${priority[@]}" >&2
clockTicks=$(getconf CLK_TCK)
figures=$work/figures

# --- one program under the present counter ----------------------------------

startNs=0

Launch() {  # audio program [arguments]: starts it; sets pid and startNs
  local audio=$1
  shift
  local -a env=(LD_PRELOAD="$counter" PRESENT_COUNTER_FILE="$figures")
  case $audio in
    music) env+=(SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=/dev/null) ;;
    none) env+=(SDL_AUDIODRIVER=none) ;;
  esac
  rm -f "$figures"
  startNs=${EPOCHREALTIME/./}000
  "${priority[@]}" env "${env[@]}" "$@" >"$work/run.log" 2>&1 &
  pid=$!
}

# Sets fig to (presents lastNs lateGaps earlyGaps longestGapNs firstNs
# firstRealNs), a consistent snapshot: od reads the page twice within
# microseconds, and the two copies must agree, with no write under way (an
# even sequence).
fig=()
ReadFigures() {
  local -a f
  for _ in $(seq 200); do
    read -r -a f <<<"$(od -An -tu8 -v -N4160 "$figures" "$figures" 2>/dev/null | tr -s ' \n' ' ')"
    if ((${#f[@]} == 520)) && [[ ${f[*]:0:8} == "${f[*]:512:8}" ]] && ((f[0] % 2 == 0)); then
      fig=("${f[@]:1:7}")
      return
    fi
    sleep 0.001
  done
  Die "cannot read the present counter's figures"
}

WaitForPresents() {  # count
  for _ in $(seq 6000); do
    kill -0 "$pid" 2>/dev/null || Die "the program ended early"
    if [[ -s $figures ]]; then
      ReadFigures
      ((fig[0] >= $1)) && return
    fi
    sleep 0.01
  done
  Die "fewer than $1 frames presented in 60 s"
}

Renderer() { dd if="$figures" bs=1 skip=64 count=32 status=none | tr -d '\0'; }

CpuTicks() {  # pid: user + system clock ticks of all its threads
  sed 's/.*) //' "/proc/$1/stat" | awk '{print $12 + $13}'
}

PeakMemoryKb() { awk '/^VmHWM:/ {print $2}' "/proc/$pid/status"; }

ResetLongestGap() {
  printf '\0\0\0\0\0\0\0\0' | dd of="$figures" bs=8 seek=5 conv=notrunc status=none
}

# Appends "run phase passes/s longest-gap-ms cpu-ms-per-frame core-% x-ms-per-frame"
# to the phase table.
MeasurePhase() {  # run phase
  local p0 p1 longest g0 g1 x0 x1 wall0 wall1 t0 t1
  ResetLongestGap
  ReadFigures
  p0=${fig[0]} t0=${fig[1]}
  g0=$(CpuTicks "$pid")
  x0=$(CpuTicks "$xvfbPid")
  wall0=$(date +%s%N)
  sleep "$seconds"
  ReadFigures
  p1=${fig[0]} t1=${fig[1]} longest=${fig[4]}
  g1=$(CpuTicks "$pid")
  x1=$(CpuTicks "$xvfbPid")
  wall1=$(date +%s%N)
  awk -v run="$1" -v phase="$2" -v p="$((p1 - p0))" -v t="$((t1 - t0))" -v longest="$longest" \
    -v g="$((g1 - g0))" -v x="$((x1 - x0))" -v wall="$((wall1 - wall0))" -v hz="$clockTicks" 'BEGIN {
      cpu = g / hz; xcpu = x / hz
      printf "%s\t%s\t%.2f\t%.1f\t%.2f\t%.1f\t%.2f\n", run, phase, p / (t / 1e9), longest / 1e6,
        1000 * cpu / p, 100 * cpu / (wall / 1e9), 1000 * xcpu / p
    }' >>"$work/phases"
}

FindWindow() {  # name: sets window
  window=""
  for _ in $(seq 600); do
    window=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n1)
    [[ -n $window ]] && return
    sleep 0.1
  done
  Die "no window named $1 within 60 s"
}

# Stage 1 from the title, then the wizard kept busy: right and left in
# turns, hopping all the time and casting twice a second.
StartPlaying() {
  FindWindow Spellrun
  xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
  xdotool keydown x
  sleep 0.2
  xdotool keyup x
  sleep 1
  touch "$work/moving"
  (
    xdotool keydown x
    while [[ -e $work/moving ]]; do
      for direction in Right Left; do
        xdotool keydown "$direction"
        for _ in 1 2 3; do
          xdotool keydown s
          sleep 0.2
          xdotool keyup s
          sleep 0.3
        done
        xdotool keyup "$direction"
        [[ -e $work/moving ]] || break
      done
    done
    xdotool keyup x
  ) &
  moverPid=$!
  sleep 1
}

StopPlaying() {
  rm -f "$work/moving"
  wait "$moverPid"
  moverPid=""
}

Finish() {  # run: notes the peak memory, ends the program
  echo -e "$1\t$(PeakMemoryKb)" >>"$work/memory"
  StopProcess "$pid"
  pid=""
}

# --- start-up: three launches of each, in turns ------------------------------

renderer=${SDL_RENDER_DRIVER:-}
StartUpOnce() {  # run audio program [arguments]
  local run=$1
  shift
  Launch "$@"
  WaitForPresents 1
  echo -e "$run\t$(((fig[6] - startNs) / 1000))" >>"$work/startup"
  [[ -n $renderer ]] || renderer=$(Renderer)
  StopProcess "$pid"
  pid=""
}

for _ in 1 2 3; do
  StartUpOnce "spellrun, music" music "$game"
  StartUpOnce "spellrun, no audio" none "$game"
  StartUpOnce "bare SDL2" none "$bare" "$renderer"
done

# --- the long runs -------------------------------------------------------------

for audio in music none; do
  run="spellrun, music"
  [[ $audio == none ]] && run="spellrun, no audio"
  Launch "$audio" "$game"
  WaitForPresents 120  # two seconds in: start-up is over
  [[ $(Renderer) == "$renderer" ]] || Die "the game chose $(Renderer), before $renderer"
  MeasurePhase "$run" title
  StartPlaying
  MeasurePhase "$run" play
  StopPlaying
  Finish "$run"
done

Launch none "$bare" "$renderer"
WaitForPresents 120
MeasurePhase "bare SDL2" picture
Finish "bare SDL2"

# --- the tables ----------------------------------------------------------------

echo "Spellrun against a bare SDL2 program, one run under Xvfb (no vsync): renderer $renderer;" \
  "$seconds s per phase; $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)${priority:+; at nice -10}"
echo
echo "| run | phase | passes/s | longest gap | CPU per frame | share of one core | X server per frame |"
echo "|---|---|---|---|---|---|---|"
awk -F'\t' '{printf "| %s | %s | %.2f | %.1f ms | %.2f ms | %.1f %% | %.2f ms |\n", $1, $2, $3, $4, $5, $6, $7}' \
  "$work/phases"
echo
echo "| run | start to first frame | peak memory (VmHWM) | title CPU per frame |"
echo "|---|---|---|---|"
awk -F'\t' -v phases="$work/phases" -v memory="$work/memory" '
  function median(list, n,   i, j, t) {
    for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (list[j] < list[i]) {
      t = list[i]; list[i] = list[j]; list[j] = t
    }
    return list[int((n + 1) / 2)]
  }
  { count[$1]++; times[$1, count[$1]] = $2; if (!seen[$1]++) order[++runs] = $1 }
  END {
    while ((getline line < phases) > 0) {
      split(line, f, "\t")
      if (f[2] == "title" || f[2] == "picture") title[f[1]] = f[5]
    }
    while ((getline line < memory) > 0) { split(line, f, "\t"); peak[f[1]] = f[2] }
    for (r = 1; r <= runs; r++) {
      name = order[r]
      n = 0
      for (i = 1; i <= count[name]; i++) list[++n] = times[name, i]
      start[name] = median(list, n)
    }
    base = "bare SDL2"
    for (r = 1; r <= runs; r++) {
      name = order[r]
      if (name == base) continue
      printf "| %s | %.0f ms (%.2f x) | %.1f MB (%.2f x) | %.2f ms (%.2f x) |\n", name,
        start[name] / 1000, start[name] / start[base], peak[name] / 1024, peak[name] / peak[base],
        title[name], title[name] / title[base]
    }
    printf "| %s | %.0f ms | %.1f MB | %.2f ms |\n", base, start[base] / 1000, peak[base] / 1024,
      title[base]
  }' "$work/startup"
