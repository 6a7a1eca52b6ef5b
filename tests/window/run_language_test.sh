#!/usr/bin/env bash
# Every screen with a text, drawn in a real window under Xvfb by
# spellrun_screen_pictures, in the language each environment asks for, on a
# machine that may have only the C.UTF-8 locale generated:
#   - LANG=C and LANG=ja_JP.UTF-8: the pause, clear and game-over screens
#     are today's Japanese pictures pixel for pixel (expected/today/, drawn
#     before the game had an options screen or languages), and so is the
#     title but for the band of its one new line at the foot; the title and
#     the options screen's pages are expected/ja/ pixel for pixel;
#   - LANG=en_US.UTF-8: every screen is expected/en/, in English.
# A failing run leaves the pictures in the artefact folder; after a deliberate
# change to a screen, copy them over the expected ones (today's never change).
#
# Usage: run_language_test.sh <spellrun_screen_pictures> <data folder> [artefact folder]
# Exit 0 pass, 1 fail, 77 skipped (a tool is missing).
set -uo pipefail

usage="usage: run_language_test.sh <spellrun_screen_pictures> <data folder> [artefact folder]"
pictures=${1:?$usage}
data=${2:?$usage}
artefacts=${3:-$(dirname "$pictures")/language-test-artifacts}
expected=$(cd "$(dirname "$0")" && pwd)/expected

source "$(dirname "$0")/session.sh"
RequireTools Xvfb compare convert
[[ -x $pictures ]] || { echo "FAIL: no picture tool at $pictures"; exit 1; }

BeginSession
failures=0

# Pixels that differ at all between two pictures (a band of both blacked out
# first when given).
Differing() {  # a b [band: y1,y2]
  local a=$1 b=$2
  if [[ -n ${3:-} ]]; then
    convert "$1" -fill black -draw "rectangle 0,${3%,*} 899,${3#*,}" "$work/a.png"
    convert "$2" -fill black -draw "rectangle 0,${3%,*} 899,${3#*,}" "$work/b.png"
    a=$work/a.png b=$work/b.png
  fi
  compare -metric AE "$a" "$b" null: 2>&1 >/dev/null |
    awk '/^[0-9.e+]+$/ {printf "%d", $1 + 0; found = 1} END {if (!found) print 1000000000}'
}

Same() {  # a b [band]: says how many pixels differ
  local count
  count=$(Differing "$@")
  echo "      $count pixels differ"
  ((count == 0))
}

# The title's new line, "Oキーでオプション", stands at y 580 in a 28-pixel face.
footBand=570,625

StartXvfb "$artefacts/xvfb.log" "$work"

for lang in C ja_JP.UTF-8 en_US.UTF-8; do
  out=$artefacts/$lang
  mkdir -p "$out"
  # Only the language variables the test sets: the environment's own would
  # choose for it.
  if ! env -u LANGUAGE -u LC_ALL -u LC_MESSAGES LANG="$lang" SDL_AUDIODRIVER=dummy \
    "$pictures" "$data" "$out" >"$out/log" 2>&1; then
    echo "FAIL: LANG=$lang: no pictures (see $lang/log)"
    exit 1
  fi
  if [[ $lang == en_US.UTF-8 ]]; then
    for picture in title pause clear over options keys pad; do
      Check "LANG=$lang: the $picture screen in English" Same "$out/$picture.png" "$expected/en/$picture.png"
    done
    continue
  fi
  for picture in pause clear over; do
    Check "LANG=$lang: the $picture screen as it was, pixel for pixel" \
      Same "$out/$picture.png" "$expected/today/$picture.png"
  done
  Check "LANG=$lang: the title as it was but for the line at its foot" \
    Same "$out/title.png" "$expected/today/title.png" "$footBand"
  Check "LANG=$lang: the line at the title's foot" Same "$out/title.png" "$expected/ja/title.png"
  for picture in options keys pad; do
    Check "LANG=$lang: the options screen's $picture page" Same "$out/$picture.png" "$expected/ja/$picture.png"
  done
done

if ((failures > 0)); then
  echo "FAIL: $failures checks failed"
  exit 1
fi
echo "PASS"
