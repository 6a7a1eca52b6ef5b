#!/usr/bin/env bash
# The catalogs against the texts: every po/LL.po of po/LINGUAS passes
# msgfmt --check, and has a translation (not fuzzy, not empty) of every text
# the player sees: the game's (Translated and Translatable in its sources),
# the desktop entry's and the AppStream entry's (tools/catalogs/extract.sh);
# and every translation reads the conversions of its original
# (check_conversions.sh).
#
#   check_catalogs.sh <source dir> <configured AppStream entry> <scratch folder>
# Exit 0 pass, 1 fail, 77 skipped (gettext's tools are missing).
set -uo pipefail
source_dir=${1:?usage: check_catalogs.sh <source dir> <AppStream entry> <scratch folder>}
metainfo=${2:?usage}
scratch=${3:?usage}

for tool in msgfmt msgcmp xgettext msgcat msgattrib; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is not installed (tools/install-deps.sh installs gettext)"
    exit 77
  fi
done

rm -rf "$scratch"
mkdir -p "$scratch"
"$source_dir/tools/catalogs/extract.sh" "$source_dir" "$metainfo" "$scratch/spellrun.pot" ||
  { echo "FAIL: the texts could not be extracted"; exit 1; }
echo "$(grep -c '^msgid ' "$scratch/spellrun.pot") texts (the header among them) in the sources"

failures=0
while read -r language; do
  [[ $language =~ ^[a-z] ]] || continue
  po=$source_dir/po/$language.po
  if ! msgfmt --check --statistics -o /dev/null "$po"; then
    echo "FAIL: msgfmt --check finds fault with po/$language.po"
    failures=$((failures + 1))
  fi
  # Untranslated and fuzzy entries count as missing.
  if ! msgcmp "$po" "$scratch/spellrun.pot"; then
    echo "FAIL: po/$language.po lacks a translation of the texts above"
    failures=$((failures + 1))
  fi
  if ! "$source_dir/tests/catalogs/check_conversions.sh" "$po"; then
    echo "FAIL: po/$language.po has translations that read other conversions than their originals"
    failures=$((failures + 1))
  fi
done <"$source_dir/po/LINGUAS"

((failures == 0)) || exit 1
rm -rf "$scratch"
echo "PASS"
