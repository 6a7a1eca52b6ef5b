#!/usr/bin/env bash
# Every translation reads the same printf conversions, in the same order, as
# its original, whether the original has any or not: a translation with a %s
# of its own, or a "% s" that printf would take for one, fails here even
# where the original has no %. ("%%" is a percent sign; a % at the end of a
# text is no conversion.) The game never uses a translation as a format, and
# its reader drops one that reads otherwise than its original; this holds
# the catalogs to it before they ship.
#
#   check_conversions.sh PO...
# Exit 0 when every translation matches, 1 otherwise (each one named).
set -uo pipefail
(($# > 0)) || { echo "usage: check_conversions.sh PO..." >&2; exit 2; }

failures=0
for po in "$@"; do
  # msgattrib lays the catalog out plainly (no obsolete entries, one string per
  # keyword and its continuation lines); awk compares each entry's two texts.
  if ! msgattrib --no-obsolete --no-wrap "$po" | awk -v catalog="$po" '
    # printf grammar: flags, width, precision, length, then the conversion.
    function conversions(text,    out, rest, at, piece) {
      out = ""
      rest = text
      while ((at = match(rest, /%[-+ #0'"'"']*[0-9*]*(\.[0-9*]*)?[hlLqjzt]*./)) > 0) {
        piece = substr(rest, RSTART, RLENGTH)
        if (piece != "%%") out = out substr(piece, length(piece), 1)
        rest = substr(rest, RSTART + RLENGTH)
      }
      return out
    }
    function unquote(line) {
      sub(/^[^"]*"/, "", line)
      sub(/"[ \t]*$/, "", line)
      return line
    }
    function check(    want, have) {
      if (state == "" || id == "") return
      want = conversions(id)
      have = conversions(str)
      if (want != have) {
        printf "%s: the translation of \"%s\" reads the conversions \"%s\", its original \"%s\"\n",
               catalog, substr(id, 1, 60), have, want
        bad++
      }
    }
    /^#/ { next }
    /^msgid / { check(); id = unquote($0); str = ""; state = "id"; next }
    /^msgid_plural / { state = "plural"; next }
    /^msgstr/ { if (state == "str") check(); str = unquote($0); state = "str"; next }
    /^"/ { if (state == "id") id = id unquote($0); else if (state == "str") str = str unquote($0); next }
    END { check(); exit bad > 0 }
  '; then
    failures=$((failures + 1))
  fi
done
((failures == 0)) || { echo "FAIL: $failures catalog(s) with translations that read otherwise"; exit 1; }
echo "every translation reads the conversions of its original"
