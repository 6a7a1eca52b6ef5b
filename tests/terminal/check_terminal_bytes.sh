#!/usr/bin/env bash
# Bytes from outside never reach a terminal raw: an option echoed back, the
# paths and the text --check-stages prints, the folder a recording is
# refused for, the settings' folder, the data folder of a copied game, a
# stage of one's own named to play or in an archive to import, and a
# catalog's translations (--help, and the usage after a bad option) all come
# out with their control bytes as \xNN. Each case runs the installed game (a copy in
# a scratch prefix, whose catalogs can be planted) and fails on any control
# byte but a line feed in what it printed.
#
# Usage: check_terminal_bytes.sh <build tree> <scratch folder>
# Exit 0 pass, 1 fail, 77 skipped (gettext's tools are missing).
set -uo pipefail
build=${1:?usage: check_terminal_bytes.sh <build tree> <scratch folder>}
scratch=${2:?usage}
source "$(dirname "$0")/../check_helpers.sh"
NeedTools msgfmt msgunfmt

FreshFolder "$scratch"
InstallGame "$build" "$scratch/usr" "$scratch/install.log"
game=$scratch/usr/lib/spellrun
esc=$'\e'
clear="$esc[2J$esc]0;owned$(printf '\a')"

# A catalog whose every translation of many lines (--help's usage among
# them) begins by clearing the screen and setting the terminal's title.
msgunfmt "$build/locale/en/LC_MESSAGES/spellrun.mo" |
  awk -v clear="$clear" 'previous == "msgstr \"\"" { $0 = "\"" clear "\"" $0 } { print; previous = $0 }' |
  msgfmt -o "$game/locale/en/LC_MESSAGES/spellrun.mo" - ||
  { echo "FAIL: the hostile catalog could not be made"; exit 1; }

# A stage file whose name and lines hold control bytes.
odd=$scratch/odd$esc[31m
mkdir -p "$odd" "$scratch/locked$esc[5m"
printf '1,2\e[2J,3\r\n' >"$odd/stage$esc]0;x.txt"
chmod 555 "$scratch/locked$esc[5m"
# A settings file that cannot be read, in a folder named with control bytes.
config=$scratch/config$esc[7m
mkdir -p "$config/spellrun"
mkfifo "$config/spellrun/settings"
# A copy of the program alone, in a folder named with control bytes: no data.
bare=$scratch/bare$esc[1m
mkdir -p "$bare"
cp "$game/spellrun" "$bare/"

export HOME=$scratch/home XDG_CONFIG_HOME=$scratch/config SDL_VIDEODRIVER=dummy \
  SDL_AUDIODRIVER=dummy
unset LANGUAGE LC_ALL LC_MESSAGES
Case() {  # name, expected text, command...
  local name=$1 expect=$2
  shift 2
  "$@" >"$scratch/out" 2>&1 </dev/null
  if LC_ALL=C grep -q $'[\x01-\x09\x0B-\x1F\x7F]' "$scratch/out"; then
    Fail "$name: a control byte reached the terminal: $(LC_ALL=C cat -v "$scratch/out" | head -c 300)"
  elif ! grep -qF -- "$expect" "$scratch/out"; then
    Fail "$name: '$expect' is not in what it said: $(head -c 300 "$scratch/out")"
  else
    echo "$name: $(head -n1 "$scratch/out" | cut -c1-110)"
  fi
}
Case "an unknown option" "unknown option '--\x1B[2Jx'" "$game/spellrun" "--$esc[2Jx"
Case "a catalog's --help" '\x1B[2J\x1B]0;owned\x07usage: spellrun' env LANG=en_US.UTF-8 \
  "$game/spellrun" --help
Case "a catalog's usage after a bad option" '\x1B[2J' env LANG=en_US.UTF-8 "$game/spellrun" --bad
Case "--check-stages' paths and text" 'odd\x1B[31m/stage\x1B]0;x.txt:1:' \
  "$game/spellrun" --check-stages "$odd/stage$esc]0;x.txt"
Case "a refused recording's folder" 'locked\x1B[5m' \
  "$game/spellrun" --mute --record "$scratch/locked$esc[5m/run.txt"
Case "the settings' folder" 'config\x1B[7m/spellrun/settings ignored' \
  env XDG_CONFIG_HOME="$config" "$game/spellrun" --version
Case "a stage of one's own named to play" 'x\x1B[2Jy is neither' \
  "$game/spellrun" --stage "x$esc[2Jy"
mkdir -p "$scratch/set$esc[1m"
tar -cf "$scratch/odd.tar" -C "$scratch" "set$esc[1m"
Case "an archive's names on import" 'set\x1B[1m/' "$game/spellrun" --import "$scratch/odd.tar"
Case "a copied checker without its data" 'bare\x1B[1m/mapdata/stage1.txt: cannot be read' \
  "$bare/spellrun" --check-stages 1
Case "a copied game without its data" 'bare\x1B[1m: its folders' timeout -s TERM 4 "$bare/spellrun" --mute

chmod 755 "$scratch/locked$esc[5m"
Finish "$scratch"
