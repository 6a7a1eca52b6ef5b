#!/usr/bin/env bash
# Readable on a handheld: on a 1280 x 800 screen in full screen (a window
# manager puts the window there, as a handheld's desktop does), in English
# and in Japanese, the smallest letter of every screen with a text (the
# title's lines, the stage exchange's overlay, My stages' list of a stage of
# one's own, the options screen's three pages, the pause screen) is at least
# 12 pixels high.
#
# A shape is a run of the text's colour (white, above half brightness) in a
# screenshot of the screen; the shapes that overlap in height make a line.
# In English the letters of a line are its shapes at least 0.4 as high as
# its highest (dots, commas and dashes are not letters), and the shortest
# letter, a lower-case one such as "o", is what is measured. Japanese
# letters (kana and kanji, often of several shapes each) are as high as the
# line: there the lowest line is what is measured.
#
# Usage: run_handheld_test.sh <spellrun> [artefact folder]
# Exit 0 pass, 1 fail, 77 skipped (a tool is missing).
set -uo pipefail

usage="usage: run_handheld_test.sh <spellrun> [artefact folder]"
game=${1:?$usage}
artefacts=${2:-$(dirname "$game")/handheld-test-artifacts}
smallest=12

source "$(dirname "$0")/session.sh"
RequireTools Xvfb xdotool xwd convert compare evilwm
[[ -x $game ]] || { echo "FAIL: no game at $game"; exit 1; }

BeginSession
failures=0
wmPid=""
CleanUp() {
  local status=$?
  StopProcess "$wmPid"
  EndSession "$status"
}
unset LANGUAGE LC_ALL LC_MESSAGES
shotNumber=0

Screenshot() {  # name: sets shot (the whole screen)
  shotNumber=$((shotNumber + 1))
  shot=$artefacts/$(printf '%03d' "$shotNumber")-$1.png
  xwd -silent -root | convert xwd:- "$shot" || Fail "cannot take a screenshot"
}

# The shortest letter and the lowest line of a picture (or of a part of it,
# WxH+X+Y): their heights, each with the top of its line.
ShortestLetter() {  # picture [part]
  convert "$1" ${2:+-crop "$2"} +repage -colorspace gray -threshold 50% \
    -define connected-components:verbose=true -define connected-components:exclude-header=true \
    -connected-components 8 null: 2>/dev/null |
    awk '$NF != "gray(0)" && $4 >= 8 { split($2, g, /[x+]/); print g[4], g[4] + g[2], g[2] }' |
    sort -n |
    awk 'function end_line() {
           if (n) for (i = 0; i < n; i++) if (h[i] >= 0.4 * tall && h[i] < best) { best = h[i]; at = top }
           if (n && tall < lowest) { lowest = tall; lowestAt = top }
           n = 0; tall = 0
         }
         BEGIN { best = lowest = 1e9 }
         { if (n && $1 > bottom) end_line()
           if (!n) { top = $1; bottom = $2 }
           if ($2 > bottom) bottom = $2
           h[n++] = $3; if ($3 > tall) tall = $3 }
         END { end_line(); if (best == 1e9) print -1, -1, -1, -1; else print best, at, lowest, lowestAt }'
}

Measure() {  # language screen picture [part]
  local letter letterTop line lineTop
  read -r letter letterTop line lineTop <<<"$(ShortestLetter "$3" "${4:-}")"
  if [[ $1 == English ]]; then
    Log "$1: the $2: the shortest letter is $letter px high (its line at y $letterTop)"
    Check "$1: the $2's letters are at least $smallest px high ($letter)" \
      test "$letter" -ge "$smallest"
  else
    Log "$1: the $2: the lowest line is $line px high (at y $lineTop)"
    Check "$1: the $2's lines are at least $smallest px high ($line)" test "$line" -ge "$smallest"
  fi
}

Same() {  # picture picture
  [[ $(compare -metric AE "$1" "$2" null: 2>&1 >/dev/null) == 0 ]]
}

Press() {  # key [times]
  for _ in $(seq "${2:-1}"); do
    Hold "$1" 0.15
    sleep 0.15
  done
}

StartXvfb "$artefacts/xvfb.log" "$work" 1280x800x24
evilwm -fn fixed >"$artefacts/evilwm.log" 2>&1 &
wmPid=$!
sleep 0.5
Running "$wmPid" || Fail "the window manager did not start (see evilwm.log)"

# A stage of one's own, so the title offers My stages and its list is
# measured too.
export XDG_DATA_HOME=$work/share
mkdir -p "$XDG_DATA_HOME/spellrun/stages"
data=$(dirname "$game")
{
  echo "/ title: Meadow"
  cat "$data/mapdata/stage1.txt"
} >"$XDG_DATA_HOME/spellrun/stages/stagemeadow.txt"
cp "$data/mapdata/enemypos1.txt" "$XDG_DATA_HOME/spellrun/stages/enemyposmeadow.txt"

windowSize=""  # full screen: the window manager sizes it
for lang in en_US.UTF-8 C; do
  language=English
  [[ $lang == C ]] && language=Japanese
  export LANG=$lang
  StartGame "handheld-$lang" --fullscreen
  for _ in $(seq 50); do
    [[ $(xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: //p') == 1280x800 ]] && break
    sleep 0.1
  done
  size=$(xdotool getwindowgeometry "$window" | sed -n 's/.*Geometry: //p')
  [[ $size == 1280x800 ]] || Fail "$language: the full-screen window is $size, not 1280x800"
  xdotool mousemove 640 400
  # The title: its lines below the title picture (the picture is 1:1 in the
  # middle of the screen, from 190, 80), measured once they are drawn (a
  # busy machine may take seconds to the first picture) and stand still.
  titleLines=900x190+190+540
  deadline=$((SECONDS + 30))
  Screenshot "$lang-title"
  while :; do
    before=$shot
    sleep 0.3
    Screenshot "$lang-title"
    [[ $(ShortestLetter "$shot" "$titleLines") != "-1 -1 -1 -1" ]] && Same "$before" "$shot" && break
    ((SECONDS < deadline)) || break
  done
  Measure "$language" title "$shot" "$titleLines"
  # The stage exchange's overlay (offline here: no server is set).
  Press Tab
  sleep 1
  Screenshot "$lang-exchange"
  Measure "$language" "stage exchange's overlay" "$shot"
  Press Escape
  sleep 0.5
  Press m
  sleep 1
  Screenshot "$lang-my-stages"
  Measure "$language" "My stages list" "$shot"
  Press Escape
  sleep 0.5
  Press o
  sleep 0.5
  Screenshot "$lang-options"
  Measure "$language" "options screen" "$shot"
  Press Down 7
  Press Return
  sleep 0.5
  Screenshot "$lang-keys"
  Measure "$language" "keys page" "$shot"
  Press Escape
  Press Down
  Press Return
  sleep 0.5
  Screenshot "$lang-pad"
  Measure "$language" "pad page" "$shot"
  Press Escape
  Press Escape
  sleep 0.3
  Press x
  sleep 1
  Press p
  sleep 0.5
  Screenshot "$lang-pause"
  Measure "$language" "pause screen" "$shot"
  xdotool key --delay 12 Escape
  WaitForExit 30
  ((exitCode == 0)) || Fail "the game ended with exit code $exitCode"
done

if ((failures > 0)); then
  Fail "$failures checks failed"
fi
Log "PASS"
