#!/usr/bin/env bash
# The catalogs of the installed game, and of a copy of its folder made as
# the README's "Making stages" copies it:
#   1. the installed game and the copy both speak the desktop's language
#      (--help in Japanese under ja_JP.UTF-8, in English under en_US.UTF-8,
#      with nothing said on stderr): the copy takes its catalogs along;
#   2. neither reads a catalog from a folder found by going up from the
#      program: catalogs planted in COPY/../../share/locale (a folder anyone
#      may make when the copy lies in a shared place such as /tmp) change
#      nothing.
#
# Usage: check_installed_catalogs.sh <build tree> <scratch folder>
# Exit 0 pass, 1 fail, 77 skipped (gettext's tools are missing).
set -uo pipefail

build=${1:?usage: check_installed_catalogs.sh <build tree> <scratch folder>}
scratch=${2:?usage}
source "$(dirname "$0")/../check_helpers.sh"
NeedTools msgfmt msgunfmt

FreshFolder "$scratch"
InstallGame "$build" "$scratch/usr" "$scratch/install.log"
installed=$scratch/usr/lib/spellrun
[[ -x $installed/spellrun ]] || { echo "FAIL: no program in $installed"; exit 1; }
copy=$scratch/shared/my-spellrun
mkdir -p "$scratch/shared"
cp -r "$installed" "$copy"

# Every translation of many lines, --help's among them, begins with PLANTED.
for language in ja en; do
  mkdir -p "$scratch/share/locale/$language/LC_MESSAGES"
  msgunfmt "$build/locale/$language/LC_MESSAGES/spellrun.mo" |
    awk 'previous == "msgstr \"\"" { $0 = "\"PLANTED \"" $0 } { print; previous = $0 }' |
    msgfmt -o "$scratch/share/locale/$language/LC_MESSAGES/spellrun.mo" - ||
    { echo "FAIL: the planted catalog could not be made"; exit 1; }
done

Help() {  # program, LANG: prints --help's first line, then what stderr said
  local program=$1 lang=$2
  env -u LANGUAGE -u LC_ALL -u LC_MESSAGES LANG="$lang" "$program" --help \
    2>"$scratch/stderr" | head -n1
  cat "$scratch/stderr"
}

for program in "$installed/spellrun" "$copy/spellrun"; do
  name=${program#"$scratch"/}
  said=$(Help "$program" ja_JP.UTF-8)
  [[ $said == "使い方: spellrun"* && $(wc -l <<<"$said") -eq 1 ]] ||
    Fail "$name under ja_JP.UTF-8 says: $said"
  said=$(Help "$program" en_US.UTF-8)
  [[ $said == "usage: spellrun"* && $(wc -l <<<"$said") -eq 1 ]] ||
    Fail "$name under en_US.UTF-8 says: $said"
  echo "$name: --help in Japanese and in English, nothing on stderr"
done

# Without catalogs of its own, a copy falls back to the system's folder
# only, never to the planted ones.
rm -rf "$copy/locale"
said=$(Help "$copy/spellrun" ja_JP.UTF-8)
[[ $said != *PLANTED* ]] || Fail "a copy without catalogs read the planted one: $said"
echo "a copy without catalogs of its own: $(head -n1 <<<"$said")"

Finish "$scratch"
