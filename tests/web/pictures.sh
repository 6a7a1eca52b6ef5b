#!/usr/bin/env bash
# The browser draws as the desktop does: the title (in Japanese and in
# English) and a frame of each stage's stored replay, drawn by the page in
# headless chromium, against the
# same frames drawn by the SDL2 software renderer (spellrun_snapshot under
# Xvfb). The replays are played with the seed the headless platform uses, so
# both run the very same game. pictures.mjs compares them and states the
# tolerance.
#   pictures.sh SITE SNAPSHOT REPLAY_END DATA ARTEFACTS TITLE_REPLAY STAGE_REPLAY...
# Exit 0 pass, 1 fail, 77 skipped (no Xvfb or no chromium).
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
site=$1 snapshot=$2 replayEnd=$3 data=$4 artefacts=$5 title=$6
shift 6
source "$here/../window/session.sh"
RequireTools Xvfb /usr/bin/chromium
[[ -f $site/spellrun.wasm ]] || { echo "SKIP: no browser build in $site"; exit 77; }

work=$(mktemp -d)
xvfbPid=""
CleanUp() {
  local status=$?
  trap - EXIT INT TERM
  StopProcess "$xvfbPid"
  rm -rf "$work"
  exit "$status"
}
TrapCleanUp
export XDG_CONFIG_HOME=$work/config SDL_AUDIODRIVER=dummy SDL_RENDER_DRIVER=software
mkdir -p "$artefacts" "$work/replays" "$work/desktop"
rm -f "$artefacts"/*.png
StartXvfb "$work/xvfb.log" "$work"

# Each replay with its seed, and the frame of it that is compared: the
# title's 60th pass, the 480th pass of each stage's keys (the 720th of
# stage 6: its first screens are dark), as the README's gallery shows them.
Seeded() {  # replay out
  local seed
  seed=$("$replayEnd" "$data" "$1" | awk '{print $3}')
  [[ -n $seed ]] || Fail "no seed for $1"
  if grep -q '^random ' "$1"; then cp "$1" "$2"; else sed "s/^\(start .*\)$/\1\nrandom $seed/" "$1" >"$2"; fi
}
list=$work/pictures.txt
Seeded "$title" "$work/replays/title.txt"
echo "title title.txt 60 60" >"$list"
# The title in an English browser against the desktop's English title (the
# software renderer's, from the language test: the title stands still).
echo "title-en title.txt 60 60 en-US" >>"$list"
for replay in "$@"; do
  name=$(basename "$replay" .txt)
  frame=480
  [[ $name == stage6 ]] && frame=720
  Seeded "$replay" "$work/replays/$name.txt"
  # The browser counts shown frames; a stage replay begins with the
  # stage-start pass before its keys.
  echo "$name $name.txt $frame $((frame + 1))" >>"$list"
done
# The page's WebGL drawing (a machine without a GPU draws it in software):
# the title's text and stage 4's rotated shots and blends.
echo "title-webgl title.txt 60 60 - webgl" >>"$list"
echo "stage4-webgl stage4.txt 480 481 - webgl" >>"$list"
# All at once: each plays its replay in real time, mostly waiting for its
# next frame.
pids=()
while read -r name file frame shown language draw; do
  if [[ -n $draw ]]; then
    continue  # the same frame as another line, drawn otherwise by the page
  fi
  if [[ -n $language ]]; then
    cp "$here/../window/expected/en/title.png" "$work/desktop/$name.png"
    continue
  fi
  "$snapshot" "$work/replays/$file" "$frame" "$work/desktop/$name.png" >"$work/$name.log" 2>&1 &
  pids+=($!)
done <"$list"
for pid in "${pids[@]}"; do wait "$pid"; done
while read -r name file frame shown language draw; do
  [[ -n $draw ]] && cp "$work/desktop/${name%-"$draw"}.png" "$work/desktop/$name.png"
done <"$list"
while read -r name file frame shown; do
  [[ -s $work/desktop/$name.png ]] || { cat "$work/$name.log"; Fail "spellrun_snapshot could not draw $name"; }
done <"$list"
Log "desktop pictures drawn"
NODE_PATH=$here/../../node_modules node "$here/pictures.mjs" "$site" "$work/replays" \
  "$work/desktop" "$list" "$artefacts"
