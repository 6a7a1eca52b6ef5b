#!/usr/bin/env bash
# Everything by a game pad alone, in a real X window (spellrun_pad_session:
# an SDL virtual pad, presses of at least 100 ms, the real main loop): Back
# opens the options screen, the pad turns the music down a step, opens the
# pad page and binds jump to the left face button, Back leaves, the new jump
# button starts stage 1, Start pauses and goes on. On the way every prompt
# names the pad's buttons, as the pictures in expected/pad/ show them (the
# title before the pad was used is the one the keyboard always had); the
# settings file keeps the music's step and the new buttons. Then the same
# with a PlayStation pad in English, whose buttons are named by their shapes.
# Last, My stages by the pad: Y opens it from the title, A plays a stage of
# one's own; and the stage exchange's overlay against a real exchange the
# test starts on 127.0.0.1 (spellrun-server), walked and left by the pad.
#
# Usage: run_pad_test.sh <spellrun_pad_session> <data folder> <spellrun-server> [artefact folder]
# Exit 0 pass, 1 fail, 77 skipped (a tool is missing).
set -uo pipefail

usage="usage: run_pad_test.sh <spellrun_pad_session> <data folder> <spellrun-server> [artefact folder]"
session=${1:?$usage}
data=${2:?$usage}
server=${3:?$usage}
artefacts=${4:-$(dirname "$session")/pad-test-artifacts}
expected=$(cd "$(dirname "$0")" && pwd)/expected

source "$(dirname "$0")/session.sh"
RequireTools Xvfb convert compare

BeginSession
failures=0
serverPid=""
CleanUp() {
  local status=$?
  StopProcess "$serverPid"
  EndSession "$status"
}
unset LANGUAGE LC_ALL LC_MESSAGES

# Pixels that differ by more than 15 % from an expected picture.
Same() {  # picture expected
  local differing
  differing=$(compare -metric AE -fuzz 15% "$1" "$2" null: 2>&1 >/dev/null)
  [[ $differing == 0 ]]
}

# The texts alone: what is brighter than half, where the scene behind is
# dimmed (the pause screen) or plays on.
SameTexts() {  # picture expected
  local differing
  convert "$1" -colorspace gray -threshold 50% "$work/texts.png"
  convert "$2" -colorspace gray -threshold 50% "$work/expected-texts.png"
  differing=$(compare -metric AE "$work/texts.png" "$work/expected-texts.png" null: 2>&1 >/dev/null)
  [[ $differing == 0 ]]
}

Setting() { grep -qx "$1" "$XDG_CONFIG_HOME/spellrun/settings"; }

StartXvfb "$artefacts/xvfb.log" "$work"
# No stage of one's own but the one the last run makes.
export XDG_DATA_HOME=$work/share

for run in ja:common:C en:playstation:en_US.UTF-8; do
  IFS=: read -r name pad lang <<<"$run"
  out=$artefacts/$name
  mkdir -p "$out"
  rm -rf "$XDG_CONFIG_HOME"
  if ! LANG=$lang SDL_AUDIODRIVER=dummy timeout 120 "$session" "$data" "$out" "$pad" \
    >"$out/session.log" 2>&1; then
    Fail "$name: the session did not run to its end (see $name/session.log)"
  fi
  Check "$name: stage 1 plays at the end" grep -qx playing "$out/session.log"
  if [[ $name == ja ]]; then
    Check "$name: the title before the pad was used is the keyboard's, as always" \
      Same "$out/title-keys.png" "$expected/ja/title.png"
  fi
  for picture in options options-music pad-page pad-capture pad-bound title-pad; do
    Check "$name: $picture names the pad's buttons" \
      Same "$out/$picture.png" "$expected/pad/$name-$picture.png"
  done
  Check "$name: the pause screen names Start" SameTexts "$out/pause.png" "$expected/pad/$name-pause.png"
  Check "$name: the music is a step down in the settings" Setting "music-volume 9"
  Check "$name: jump is on the left face button in the settings" Setting "pad-jump 6"
done

# My stages by the pad alone, in Japanese on a common pad: with a stage of
# one's own in the folder, the title names the pad's Y for My stages once
# the pad is in use, Y opens the list, Back leaves it, and Y and A play the
# stage.
out=$artefacts/mine
mkdir -p "$out" "$XDG_DATA_HOME/spellrun/stages"
rm -rf "$XDG_CONFIG_HOME"
{
  echo "/ title: 野原"
  cat "$data/mapdata/stage1.txt"
} >"$XDG_DATA_HOME/spellrun/stages/stagemeadow.txt"
cp "$data/mapdata/enemypos1.txt" "$XDG_DATA_HOME/spellrun/stages/enemyposmeadow.txt"
if ! LANG=C SDL_AUDIODRIVER=dummy timeout 120 "$session" "$data" "$out" mystages \
  >"$out/session.log" 2>&1; then
  Fail "mine: the session did not run to its end (see mine/session.log)"
fi
Check "mine: Back leaves My stages" grep -qx "left with Back" "$out/session.log"
Check "mine: the stage of one's own plays at the end" grep -qx "playing meadow" "$out/session.log"
for picture in title-mine my-stages; do
  Check "mine: $picture names the pad's buttons" Same "$out/$picture.png" "$expected/pad/ja-$picture.png"
done

# The stage exchange by the pad alone, against a real exchange on
# 127.0.0.1: the right shoulder button opens its list, → ← change its order,
# ↓ and A open the page of the first stage listed,
# Back goes back to the list and closes it.
out=$artefacts/exchange
mkdir -p "$out"
rm -rf "$XDG_CONFIG_HOME" "$XDG_DATA_HOME"
printf 'measure-shipped-stages no\n' >"$work/server-settings"
"$server" --listen 127.0.0.1:0 --database "sqlite://$work/exchange.sqlite" --workers 1 \
  --data "$data" --settings "$work/server-settings" >"$out/server.log" 2>&1 &
serverPid=$!
address=""
for _ in $(seq 100); do
  address=$(sed -n 's|.*listening on \(http://127\.0\.0\.1:[0-9]*\)/.*|\1|p' "$out/server.log")
  [[ -n $address ]] && break
  Running "$serverPid" || break
  sleep 0.1
done
[[ -n $address ]] || Fail "the exchange did not start (see exchange/server.log)"
if ! LANG=C SDL_AUDIODRIVER=dummy timeout 120 "$session" "$data" "$out" exchange "$address" \
  >"$out/session.log" 2>&1; then
  Fail "exchange: the session did not run to its end (see exchange/session.log)"
fi
Check "exchange: Back went back to the list and closed it" grep -qx "exchange by pad" "$out/session.log"

if ((failures > 0)); then
  Fail "$failures checks failed"
fi
Log "PASS"
