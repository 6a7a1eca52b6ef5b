# Shared by the real-window tests and the window benchmarks (sourced): a
# private Xvfb, a log with
# timestamps, failing, clean-up on every way out, and processes that are
# checked and stopped by pid.

startTime=$(date +%s.%N)

Log() { printf '[%5.1f s] %s\n' "$(awk "BEGIN {print $(date +%s.%N) - $startTime}")" "$*"; }

Fail() {
  Log "FAIL: $*"
  exit 1
}

# Skips the test (exit 77, which CTest counts as skipped) when a tool it
# needs is missing.
RequireTools() {  # tool...
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null && continue
    echo "SKIP: $tool is not installed (tools/install-deps.sh installs it)"
    exit 77
  done
}

# A check that fails is counted and the test goes on, so one run shows every
# failing check.
Check() {  # description, then a command that must succeed
  local what=$1
  shift
  if "$@"; then
    echo "ok    $what"
  else
    echo "FAIL  $what"
    failures=$((failures + 1))
  fi
}

# The test's own CleanUp runs however it ends; a signal ends it with the
# shell's usual status.
TrapCleanUp() {
  trap CleanUp EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
}

# The start most tests share: a fresh artefact folder, a scratch folder of
# the test's own that also holds the game's settings (never the user's),
# nothing started yet, and EndSession however the test ends.
BeginSession() {
  rm -rf "$artefacts"
  mkdir -p "$artefacts"
  work=$(mktemp -d)
  export XDG_CONFIG_HOME=$work/config
  xvfbPid="" gamePid="" window=""
  CleanUp() { EndSession $?; }
  TrapCleanUp
}

# The end most tests share: stop the game and the display they started, remove
# the scratch folder, and keep the artefacts (screenshots as PNG) only when the
# test failed. A test's CleanUp calls it first thing, so $? is still the status.
EndSession() {  # exit status
  local status=$1 xwd
  trap - EXIT INT TERM
  StopProcess "${gamePid:-}"
  StopProcess "${xvfbPid:-}"
  rm -rf "${work:-}"
  if [[ $status -eq 0 ]]; then
    rm -rf "$artefacts"
  else
    for xwd in "$artefacts"/*.xwd; do
      [[ -e $xwd ]] && convert "xwd:$xwd" "${xwd%.xwd}.png" 2>/dev/null && rm -f "$xwd"
    done
    echo "Screenshots and the game's output are in $artefacts"
  fi
  exit "$status"
}

StopProcess() {  # pid: TERM, then KILL if it is still there after 3 s
  local pid=$1
  [[ -n $pid ]] && kill -0 "$pid" 2>/dev/null || return 0
  kill "$pid" 2>/dev/null
  for _ in $(seq 30); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -9 "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  return 0
}

# Alive and not yet a zombie (kill -0 succeeds on a zombie).
Running() {  # pid
  local state
  state=$(sed 's/.*) //' "/proc/$1/stat" 2>/dev/null | cut -d' ' -f1)
  [[ -n $state && $state != Z ]]
}

# Starts Xvfb on a display it picks itself and exports DISPLAY; sets
# xvfbPid. Without -noreset it resets when its last client goes, and a game
# started in that moment finds no display. Calls Fail when it cannot.
StartXvfb() {  # log file, scratch folder [, screen (default 1024x768x24) [, command prefix...]]
  local screen=${3:-1024x768x24}
  "${@:4}" Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset 3>"$2/display" 2>"$1" &
  xvfbPid=$!
  for _ in $(seq 300); do
    [[ -s $2/display ]] && grep -q '^[0-9]' "$2/display" && break
    kill -0 "$xvfbPid" 2>/dev/null || Fail "Xvfb did not start (see $1)"
    sleep 0.1
  done
  local display
  display=$(head -n1 "$2/display")
  [[ $display =~ ^[0-9]+$ ]] || Fail "Xvfb gave no display number within 30 s"
  export DISPLAY=:$display
  Log "Xvfb on $DISPLAY"
}

# The game's window once it shows, or nothing.
GameWindow() { xdotool search --onlyvisible --name '^Spellrun$' 2>/dev/null | head -n1; }

Hold() {  # key seconds
  xdotool keydown "$1"
  sleep "$2"
  xdotool keyup "$1"
}

# A click of the left button at a point of the game's picture ($window), and
# a key pressed for 150 ms (xdotool's name, with modifiers), each with a
# pause after it for the game to take it.
Click() {  # x y (picture pixels)
  xdotool mousemove --window "$window" "$1" "$2"
  sleep 0.15
  xdotool mousedown 1
  sleep 0.15
  xdotool mouseup 1
  sleep 0.15
}
Press() {  # key
  xdotool keydown "$1"
  sleep 0.15
  xdotool keyup "$1"
  sleep 0.2
}

# Starts the game ($game, its output in $artefacts/NAME.log) and waits for
# its 900 x 640 window (or $windowSize's, when set; empty: any), which it
# gives the keyboard; sets gamePid and window.
StartGame() {  # log name [option...]
  local log=$1
  shift
  # No sound card on CI, and none wanted from a test on a desktop.
  SDL_AUDIODRIVER=dummy "$game" "$@" >"$artefacts/$log.log" 2>&1 &
  gamePid=$!
  window=""
  local deadline=$((SECONDS + 60))
  while [[ -z $window ]]; do
    if ! Running "$gamePid"; then
      WaitForExit 0
      Fail "the game ended with exit code $exitCode before showing a window (see $log.log)"
    fi
    if ((SECONDS >= deadline)); then
      command -v xwininfo >/dev/null && xwininfo -root -tree >"$artefacts/windows.log" 2>&1
      Fail "no Spellrun window within 60 s (windows so named: $(xdotool search --name Spellrun | tr '\n' ' '))"
    fi
    window=$(GameWindow)
    [[ -n $window ]] || sleep 0.2
  done
  local size
  size=$(xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: //p')
  local wanted=${windowSize-900x640}
  [[ -z $wanted || $size == "$wanted" ]] || Fail "the window is $size, not $wanted"
  # No window manager here: the pointer goes over the window first, then the
  # window gets the keyboard from us.
  xdotool mousemove --window "$window" 450 320 2>/dev/null
  xdotool windowfocus --sync "$window" 2>/dev/null || xdotool windowfocus "$window"
  Log "window $window, pid $gamePid"
}

WaitForExit() {  # seconds; sets exitCode, or fails when the game is still running
  local deadline=$((SECONDS + $1))
  while Running "$gamePid"; do
    ((SECONDS < deadline)) || Fail "the game was still running $1 s later"
    sleep 0.1
  done
  exitCode=0
  wait "$gamePid" || exitCode=$?
  gamePid=""
}
