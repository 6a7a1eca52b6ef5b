#!/usr/bin/env bash
# Writes the template of the catalogs: every text the player sees, from the
# game's sources (the arguments of Translated and Translatable, and the texts
# FormatTranslated and ShowTranslated fill in), the desktop entry and the AppStream entry (as
# configured, so its description is the one of packaging/description.txt).
#
#   extract.sh <source dir> <configured AppStream entry> <out.pot>
set -euo pipefail
source_dir=$(cd "$1" && pwd)
metainfo=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
out=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cd "$source_dir"
shopt -s nullglob
sources=(core/*.cpp shell/*.cpp input/*.cpp world/*.cpp player/*.cpp enemy/*.cpp combat/*.cpp
  choices/*.cpp editor/*.cpp exchange/*.cpp app/*.cpp)
xgettext --from-code=UTF-8 --language=C++ --keyword --keyword=Translated --keyword=Translatable \
  --keyword=FormatTranslated:3 --keyword=ShowTranslated:2 \
  --package-name=spellrun -o "$work/code.pot" "${sources[@]}"
xgettext --language=Desktop -o "$work/desktop.pot" packaging/spellrun.desktop.in
(cd "$(dirname "$metainfo")" && xgettext -o "$work/metainfo.pot" "$(basename "$metainfo")")
msgcat --use-first -o "$out" "$work/code.pot" "$work/desktop.pot" "$work/metainfo.pot"
