#!/usr/bin/env bash
# Makes the Debian package from a build tree with cpack and checks it:
#   1. lintian reports no error and no warning (its other notes are shown);
#   2. the AppStream entry passes appstreamcli validate;
#   3. the desktop entry passes desktop-file-validate;
#   4. the control file, the changelog, the copyright file and the AppStream
#      entry name the same maintainer, and the changelog's latest entry is
#      the package's version;
#   5. the manual page, changelog, copyright file, icon, catalogs and stripped
#      program are where Debian expects them, and the program finds its
#      catalogs from where it is installed (--help in Japanese and English);
#   6. a copy of the installed folder speaks English for LANG=en_US.UTF-8
#      and with --language en, from the catalogs it took along;
#   7. the installed stage checker (spellrun --check-stages) passes the
#      shipped stages and, on a copy of the installed folder with a broken
#      stage, names each fault with its file and line.
#
# Usage: check_package.sh <build tree> <scratch folder> <maintainer> <version>
# Exit 0 pass, 1 fail, 77 skipped (a tool is missing).
set -uo pipefail

build=${1:?usage: check_package.sh <build tree> <scratch folder> <maintainer> <version>}
scratch=${2:?usage}
maintainer=${3:?usage}
version=${4:?usage}
source "$(dirname "$0")/../check_helpers.sh"
NeedTools cpack lintian appstreamcli desktop-file-validate dpkg-deb dpkg-shlibdeps

FreshFolder "$scratch"
echo "== cpack"
if ! cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch" >"$scratch/cpack.log" 2>&1; then
  cat "$scratch/cpack.log"
  echo "FAIL: cpack could not make the package"
  exit 1
fi
debs=("$scratch"/spellrun_*.deb)
deb=${debs[0]}
[[ -f $deb ]] || { echo "FAIL: cpack made no spellrun_*.deb"; exit 1; }
echo "$(basename "$deb")"
root=$scratch/root
dpkg-deb -x "$deb" "$root" || { echo "FAIL: dpkg-deb cannot unpack $deb"; exit 1; }

echo "== lintian"
# Root is warned against, not refused; the notice is not about the package.
lintian --display-info --pedantic --fail-on error,warning "$deb" 2>&1 |
  grep -v '^running with root privileges is not recommended!$'
lintianStatus=${PIPESTATUS[0]}
((lintianStatus == 0)) || Fail "lintian reports errors or warnings (exit status $lintianStatus)"

echo "== appstreamcli"
metainfos=("$root"/usr/share/metainfo/*.metainfo.xml)
if [[ -f ${metainfos[0]} ]]; then
  appstreamcli validate --no-net --pedantic "${metainfos[0]}" ||
    Fail "appstreamcli finds fault with $(basename "${metainfos[0]}")"
else
  Fail "no AppStream entry in /usr/share/metainfo"
fi

echo "== desktop-file-validate"
desktop=$root/usr/share/applications/spellrun.desktop
if [[ -f $desktop ]]; then
  desktop-file-validate "$desktop" && echo "spellrun.desktop: valid" ||
    Fail "desktop-file-validate finds fault with spellrun.desktop"
else
  Fail "no desktop entry"
fi

echo "== maintainer and version"
doc=$root/usr/share/doc/spellrun
control=$(dpkg-deb -f "$deb" Maintainer)
[[ $control == "$maintainer" ]] || Fail "control file's maintainer: '$control', not '$maintainer'"
[[ $(dpkg-deb -f "$deb" Version) == "$version" ]] || Fail "package version is not $version"
if [[ -f $doc/changelog.gz ]]; then
  top=$(zcat "$doc/changelog.gz" | head -n1)
  [[ $top == "spellrun ($version) "* ]] ||
    Fail "the changelog's latest entry is not $version: '$top' (add one to packaging/changelog.in)"
  trailer=$(zcat "$doc/changelog.gz" | grep -m1 '^ -- ')
  [[ $trailer == " -- $maintainer  "* ]] ||
    Fail "the changelog is signed '$trailer', not by '$maintainer'"
fi
grep -qxF "Upstream-Contact: $maintainer" "$doc/copyright" 2>/dev/null ||
  Fail "the copyright file's Upstream-Contact is not '$maintainer'"
address=${maintainer##*<}
address=${address%>}
grep -qF "<update_contact>$address</update_contact>" "${metainfos[0]}" 2>/dev/null ||
  Fail "the AppStream entry's update_contact is not $address"

echo "== files"
for file in usr/games/spellrun usr/lib/spellrun/spellrun usr/lib/spellrun/spellrun-fairness \
  usr/share/man/man6/spellrun.6.gz \
  usr/share/doc/spellrun/copyright usr/share/doc/spellrun/changelog.gz \
  usr/share/icons/hicolor/256x256/apps/spellrun.png usr/lib/spellrun/key/keyconfig.csv \
  usr/share/locale/ja/LC_MESSAGES/spellrun.mo usr/share/locale/en/LC_MESSAGES/spellrun.mo \
  usr/lib/spellrun/locale/ja/LC_MESSAGES/spellrun.mo usr/lib/spellrun/locale/en/LC_MESSAGES/spellrun.mo; do
  [[ -e $root/$file ]] || Fail "the package has no /$file"
done
help() { env -u LANGUAGE -u LC_ALL -u LC_MESSAGES LANG="$1" "$root/usr/lib/spellrun/spellrun" --help | head -n1; }
[[ $(help ja_JP.UTF-8) == "使い方: spellrun"* ]] ||
  Fail "the installed game does not find its Japanese catalog: $(help ja_JP.UTF-8)"
[[ $(help en_US.UTF-8) == "usage: spellrun"* ]] || Fail "the installed game's English --help"
grep -q '^Comment\[ja\]=' "$desktop" 2>/dev/null || Fail "the desktop entry has no Japanese comment"
grep -q '<summary xml:lang="ja">' "${metainfos[0]}" 2>/dev/null ||
  Fail "the AppStream entry has no Japanese summary"

echo "== the stage checker, on the package's data and on a copy of it"
# As a player who makes stages would: copy the installed folder, program
# included, break stage 2 (no floor under the start, a goblin inside the
# ground) and ask the copy's checker.
lib=$root/usr/lib/spellrun
if "$lib/spellrun" --check-stages >"$scratch/check-shipped.log" 2>&1; then
  echo "the installed checker finds every shipped stage valid"
else
  cat "$scratch/check-shipped.log"
  Fail "the installed checker finds fault with the shipped stages"
fi
mine=$scratch/my-spellrun
cp -r "$lib" "$mine"
# The copy speaks the desktop's language, or the one asked for, from the
# catalogs it took along (the scratch root's /usr/share/locale is not where
# the system looks): its --help comes from the catalog and nothing says one
# is missing.
copySpeaks() {  # first words, LANG, option...
  local said
  said=$(env -u LANGUAGE -u LC_ALL -u LC_MESSAGES LANG="$2" "$mine/spellrun" "${@:3}" --help 2>&1)
  [[ $said == "$1"* && $said != *"no catalog"* ]] ||
    Fail "a copy of the installed folder with LANG=$2 ${*:3} says: $(head -n2 <<<"$said")"
}
copySpeaks "usage: spellrun" en_US.UTF-8
copySpeaks "usage: spellrun" C --language en
copySpeaks "使い方: spellrun" en_US.UTF-8 --language ja
# Row r of a stage file is line r + 3 (two comment lines first); fields count from 1.
awk -F, -v OFS=, 'NR >= 17 && NR <= 22 { $3 = 0; $4 = 0 } { print }' \
  "$lib/mapdata/stage2.txt" >"$mine/mapdata/stage2.txt"
awk -F, -v OFS=, 'NR == 20 { $41 = 3 } { print }' \
  "$lib/mapdata/enemypos2.txt" >"$mine/mapdata/enemypos2.txt"
"$mine/spellrun" --check-stages 2 >"$scratch/check-mine.log" 2>&1
status=$?
cat "$scratch/check-mine.log"
((status == 1)) || Fail "the checker of a copy with a broken stage 2 exits with $status, not 1"
grep -qF "$mine/mapdata/stage2.txt:22: no floor under the wizard's start" "$scratch/check-mine.log" ||
  Fail "the checker does not name the missing floor with its file and line"
grep -qF "$mine/mapdata/enemypos2.txt:20: enemy kind 3 at row 17, column 40 is inside solid ground" \
  "$scratch/check-mine.log" || Fail "the checker does not name the enemy in the ground with its line"
for option in 'check\-stages' 'stage " " \fIN' 'edit " " \fIN' 'export " NAME FILE"' 'import " FILE"'; do
  zcat "$root/usr/share/man/man6/spellrun.6.gz" | grep -qF "$option" ||
    Fail "the manual page does not describe ${option//\\/}"
done
"$lib/spellrun" --help | grep -q -- '--stage N' || Fail "spellrun --help does not list --stage"

if ((failures > 0)); then
  echo "$failures check(s) failed; the package is $deb"
  exit 1
fi
rm -rf "$scratch"
echo "PASS"
