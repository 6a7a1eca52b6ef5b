#!/usr/bin/env bash
# Pacing of the real game in a real window, measured from outside: the game
# runs under its own Xvfb (which has no vsync, so the game's own pacer sets
# the rate) with present_counter preloaded, which counts SDL_RenderPresent
# calls. For each phase it reports passes per second, missed frames, the
# longest gap between two passes, and the CPU used by the game (all its
# threads) and by the X server, over the same stretch of time:
#   title    the title screen, untouched;
#   playing  stage 1, walking right and left over the first screens, hopping
#            and casting all the while (the view scrolls both ways).
#
# Usage: pacing.sh <spellrun> <spellrun_present_counter.so> [seconds per phase, default 10]
# SDL_AUDIODRIVER is passed on when set (e.g. disk, with SDL_DISKAUDIOFILE=/dev/null, to
# count the music synthesizer's work on a machine without a sound card); otherwise the game
# runs silent (dummy).
set -uo pipefail

game=${1:?usage: pacing.sh <spellrun> <spellrun_present_counter.so> [seconds]}
counter=${2:?usage: pacing.sh <spellrun> <spellrun_present_counter.so> [seconds]}
seconds=${3:-10}
[[ -x $game ]] || { echo "no game at $game" >&2; exit 1; }
[[ -f $counter ]] || { echo "no present counter at $counter" >&2; exit 1; }
[[ $seconds =~ ^[0-9]+$ && $seconds -ge 1 ]] || { echo "seconds: a whole number, 1 or more" >&2; exit 1; }
counter=$(cd "$(dirname "$counter")" && pwd)/$(basename "$counter")
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed (tools/install-deps.sh)" >&2; exit 1; }
done

work=$(mktemp -d)
xvfbPid=""
gamePid=""
moverPid=""

CleanUp() {
  local status=$?
  trap - EXIT INT TERM
  rm -f "$work/moving"
  for pid in $moverPid $gamePid $xvfbPid; do
    kill "$pid" 2>/dev/null
    for _ in $(seq 30); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -9 "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
  done
  rm -rf "$work"
  exit "$status"
}
trap CleanUp EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

Die() {
  echo "pacing: $*" >&2
  [[ -s $work/game.log ]] && sed 's/^/  game: /' "$work/game.log" >&2
  exit 1
}

# -noreset: without it Xvfb resets when its last client goes, and a client
# that connects in that moment finds no display.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
xvfbPid=$!
for _ in $(seq 300); do
  grep -q '^[0-9]' "$work/display" 2>/dev/null && break
  sleep 0.1
done
grep -q '^[0-9]' "$work/display" || Die "Xvfb did not start"
DISPLAY=:$(head -n1 "$work/display")
export DISPLAY

figures=$work/figures
LD_PRELOAD=$counter PRESENT_COUNTER_FILE=$figures SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy} \
  "$game" >"$work/game.log" 2>&1 &
gamePid=$!

window=""
for _ in $(seq 600); do
  kill -0 "$gamePid" 2>/dev/null || Die "the game ended early"
  window=$(xdotool search --onlyvisible --name '^Spellrun$' 2>/dev/null | head -n1)
  [[ -n $window ]] && break
  sleep 0.1
done
[[ -n $window ]] || Die "no Spellrun window within 60 s"
xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"

clockTicks=$(getconf CLK_TCK)

# "presents lastNs lateGaps earlyGaps longestGapNs", a consistent snapshot.
ReadFigures() {
  local a b
  for _ in $(seq 100); do
    a=$(od -An -tu8 -N48 -v "$figures" 2>/dev/null | tr -s ' \n' ' ')
    b=$(od -An -tu8 -N48 -v "$figures" 2>/dev/null | tr -s ' \n' ' ')
    read -r -a f <<<"$a"
    if [[ $a == "$b" && ${#f[@]} -eq 6 && $((f[0] % 2)) -eq 0 ]]; then
      echo "${f[1]} ${f[2]} ${f[3]} ${f[4]} ${f[5]}"
      return
    fi
    sleep 0.001
  done
  Die "cannot read the present counter's figures"
}

CpuTicks() {  # pid: user + system clock ticks of all its threads
  sed 's/.*) //' "/proc/$1/stat" | awk '{print $12 + $13}'
}

WaitForPresents() {  # count
  for _ in $(seq 600); do
    [[ -s $figures ]] && (($(ReadFigures | cut -d' ' -f1) >= $1)) && return
    sleep 0.1
  done
  Die "the game presented fewer than $1 frames in 60 s"
}

ResetLongestGap() {
  printf '\0\0\0\0\0\0\0\0' | dd of="$figures" bs=8 seek=5 conv=notrunc status=none
}

Measure() {  # phase name
  local p0 t0 late0 early0 p1 t1 late1 early1 longest g0 g1 x0 x1 wall0 wall1
  ResetLongestGap
  read -r p0 t0 late0 early0 _ <<<"$(ReadFigures)"
  g0=$(CpuTicks "$gamePid")
  x0=$(CpuTicks "$xvfbPid")
  wall0=$(date +%s%N)
  sleep "$seconds"
  read -r p1 t1 late1 early1 longest <<<"$(ReadFigures)"
  g1=$(CpuTicks "$gamePid")
  x1=$(CpuTicks "$xvfbPid")
  wall1=$(date +%s%N)
  awk -v name="$1" -v p="$((p1 - p0))" -v t="$((t1 - t0))" -v late="$((late1 - late0))" \
    -v early="$((early1 - early0))" -v longest="$longest" -v g="$((g1 - g0))" \
    -v x="$((x1 - x0))" -v wall="$((wall1 - wall0))" -v hz="$clockTicks" 'BEGIN {
      printf "%-8s %6.2f s %7d %9.2f %6d %6d %8.1f ms %8.1f %% %8.1f %%\n", name, wall / 1e9, p,
        p / (t / 1e9), late, early, longest / 1e6, 100 * g / hz / (wall / 1e9),
        100 * x / hz / (wall / 1e9)
    }'
}

WaitForPresents 120  # two seconds in: start-up is over
renderer=$(dd if="$figures" bs=1 skip=64 count=32 status=none | tr -d '\0')
echo "Spellrun pacing under Xvfb (no vsync), $seconds s per phase; renderer $renderer," \
  "audio ${SDL_AUDIODRIVER:-dummy}; $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-8s %8s %7s %9s %6s %6s %11s %10s %10s\n' phase time passes passes/s late early \
  longest-gap "game CPU" "Xvfb CPU"

Measure title

# Start stage 1, then keep the wizard busy: right and left in turns (the view
# scrolls both ways), hopping all the time and casting twice a second.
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
Measure playing
rm -f "$work/moving"
wait "$moverPid"
moverPid=""

# The same wizard would still be playing: the health bar's green at (10, 8).
if command -v xwd >/dev/null && command -v convert >/dev/null; then
  xwd -silent -id "$window" >"$work/end.xwd"
  green=$(convert "xwd:$work/end.xwd" -format '%[fx:round(255*p{10,8}.g)]' info: 2>/dev/null)
  [[ $green == 255 ]] && echo "(stage 1 was still being played at the end)" ||
    echo "(the playing phase ended off stage 1's play screen: the game over screen?)"
fi

xdotool keydown Escape
for _ in $(seq 300); do
  kill -0 "$gamePid" 2>/dev/null || break
  sleep 0.1
done
xdotool keyup Escape
exitCode=0
wait "$gamePid" || exitCode=$?
gamePid=""
grep '^present_counter:' "$work/game.log" | sed 's/^present_counter:/whole run:/'
((exitCode == 0)) || Die "the game ended with exit code $exitCode"
