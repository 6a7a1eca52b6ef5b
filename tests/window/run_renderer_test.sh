#!/usr/bin/env bash
# The software renderer (the platform's choice on a machine without a GPU)
# against the accelerated one (OpenGL, here llvmpipe, asked for with
# SDL_RENDER_DRIVER=opengl), under one Xvfb. For each renderer the title
# screen and a busy moment of stage 1 (rotated and mirrored sprites, shots
# drawn with alpha blending) are drawn by spellrun_render_pictures:
#   - in the 900 x 640 window: the two renderers' pictures agree;
#   - in a 1280 x 800 window (a 1280 x 800 screen's full screen): whole-number
#     scaling keeps scale 1, the picture sits in the middle at (190, 80)
#     exactly as in the small window, with black bars around;
#   - the same window with fit scaling: scale 1.25, the renderers agree
#     within what their different linear filters give;
#   - in an 1800 x 1280 window: scale 2, the picture is the small one with
#     every pixel doubled;
#   - in a window smaller than the picture: shrunk to fit, never cut.
# Each renderer names itself in one stderr line.
#
# Tolerances, in pixels whose colour differs by more than 15 %: between
# renderers at whole-number scales at most 0.1 % of the picture (measured:
# 0 and 0.002 %), between a picture and its own 1:1 or doubled version at
# most 0.1 % (measured: 0 to 0.002 %), between renderers at the fit scale of
# 1.25 at most 2 % (measured: 0.6 %; each renderer's linear filter places
# its samples a little differently).
#
# Usage: run_renderer_test.sh <spellrun_render_pictures> <data folder> [artefact folder]
# Exit 0 pass, 1 fail, 77 skipped (a tool is missing).
set -uo pipefail

usage="usage: run_renderer_test.sh <spellrun_render_pictures> <data folder> [artefact folder]"
pictures=${1:?$usage}
data=${2:?$usage}
artefacts=${3:-$(dirname "$pictures")/renderer-test-artifacts}

source "$(dirname "$0")/session.sh"
RequireTools Xvfb compare convert
[[ -x $pictures ]] || { echo "FAIL: no picture tool at $pictures"; exit 1; }

BeginSession
failures=0

# A screen with room for an 1800 x 1280 window.
StartXvfb "$artefacts/xvfb.log" "$work" 2048x1536x24

# Draws with one renderer ("" for the platform's choice) into
# $artefacts/<name>; the tool's stdout line goes to <name>/layout, stderr to
# <name>/log.
Draw() {  # name renderer [tool options]
  local name=$1 renderer=$2
  shift 2
  mkdir -p "$artefacts/$name"
  SDL_RENDER_DRIVER=$renderer SDL_AUDIODRIVER=dummy \
    "$pictures" "$data" "$artefacts/$name" "$@" >"$artefacts/$name/layout" 2>"$artefacts/$name/log"
}

Layout() { cat "$artefacts/$1/layout"; }

# Pixels of a and b (optionally a's crop) whose colour differs by more than 15 %.
Differing() {  # a b [crop of a]
  local a=$1
  if [[ -n ${3:-} ]]; then
    convert "$1" -crop "$3" +repage "$work/crop.png"
    a=$work/crop.png
  fi
  compare -metric AE -fuzz 15% "$a" "$2" null: 2>&1 >/dev/null |
    awk '/^[0-9.e+]+$/ {printf "%d", $1 + 0; found = 1} END {if (!found) print 1000000000}'
}

AtMost() {  # count, limit: says the count
  echo "      $1 pixels differ (at most $2)"
  (($1 <= $2))
}

BarsBlack() {  # picture in a 1280 x 800 window, picture at (190, 80)
  local brightest
  brightest=$(convert "$1" -fill black -draw 'rectangle 190,80 1089,719' -format '%[fx:maxima]' info:)
  [[ $brightest == 0 ]]
}

small=$((900 * 640 / 1000))
fit=$((1280 * 800 * 2 / 100))
doubled=$((1800 * 1280 / 1000))

for renderer in software opengl; do
  asked=""
  [[ $renderer == opengl ]] && asked=opengl
  Draw "$renderer-1x" "$asked" || { echo "FAIL: $renderer: no pictures (see $renderer-1x/log)"; exit 1; }
  Check "$renderer: one line on stderr names the renderer" \
    test "$(grep -c "^spellrun: renderer: $renderer (" "$artefacts/$renderer-1x/log")" = 1
  Check "$renderer: 900 x 640 window, picture 1:1" \
    grep -q "^output 900x640 scale 1.0000 picture 900x640 at 0,0$" "$artefacts/$renderer-1x/layout"

  Draw "$renderer-1280x800" "$asked" --window 1280x800
  Check "$renderer: 1280 x 800 window, whole-number scale 1 in the middle: $(Layout "$renderer-1280x800")" \
    grep -q "^output 1280x800 scale 1.0000 picture 900x640 at 190,80$" "$artefacts/$renderer-1280x800/layout"
  for picture in title play; do
    Check "$renderer: 1280 x 800 window, $picture as in the small window" AtMost \
      "$(Differing "$artefacts/$renderer-1280x800/$picture.png" "$artefacts/$renderer-1x/$picture.png" 900x640+190+80)" \
      "$small"
    Check "$renderer: 1280 x 800 window, $picture: black bars" BarsBlack "$artefacts/$renderer-1280x800/$picture.png"
  done

  Draw "$renderer-fit" "$asked" --window 1280x800 --fit
  Check "$renderer: fit scaling in 1280 x 800: $(Layout "$renderer-fit")" \
    grep -q "^output 1280x800 scale 1.2500 " "$artefacts/$renderer-fit/layout"

  Draw "$renderer-2x" "$asked" --window 1800x1280
  Check "$renderer: 1800 x 1280 window, whole-number scale 2: $(Layout "$renderer-2x")" \
    grep -q "^output 1800x1280 scale 2.0000 picture 1800x1280 at 0,0$" "$artefacts/$renderer-2x/layout"
  for picture in title play; do
    convert "$artefacts/$renderer-1x/$picture.png" -scale 200% "$work/doubled.png"
    Check "$renderer: 1800 x 1280 window, $picture is the small one doubled" AtMost \
      "$(Differing "$artefacts/$renderer-2x/$picture.png" "$work/doubled.png")" "$doubled"
  done

  Draw "$renderer-small" "$asked" --window 850x600
  Check "$renderer: 850 x 600 window, shrunk to fit: $(Layout "$renderer-small")" \
    grep -q "^output 850x600 scale 0.9375 " "$artefacts/$renderer-small/layout"
done

for picture in title play; do
  Check "software and opengl agree on the $picture, 1:1" AtMost \
    "$(Differing "$artefacts/software-1x/$picture.png" "$artefacts/opengl-1x/$picture.png")" "$small"
  Check "software and opengl agree on the $picture, scale 2" AtMost \
    "$(Differing "$artefacts/software-2x/$picture.png" "$artefacts/opengl-2x/$picture.png")" "$doubled"
  Check "software and opengl agree on the $picture, fit scale 1.25" AtMost \
    "$(Differing "$artefacts/software-fit/$picture.png" "$artefacts/opengl-fit/$picture.png")" "$fit"
done

if ((failures > 0)); then
  echo "FAIL: $failures checks failed"
  exit 1
fi
echo "PASS"
