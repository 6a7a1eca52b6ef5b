#!/usr/bin/env bash
# Fails on any include of a game or platform folder that runs up a layer or
# sideways (one backend into another). The folders
# each one may include are the table between the layer markers of
# docs/ARCHITECTURE.md, so the picture there and this check cannot differ.
#   check_layers.sh SOURCE_ROOT
set -euo pipefail
root=$1
declare -A allowed
while IFS='|' read -r _ folder may _; do
  folder=$(tr -d ' `' <<<"$folder")
  allowed[$folder]=$(tr -d '`,' <<<"$may")
done < <(sed -n '/<!-- layers:/,/<!-- end of layers -->/p' "$root/docs/ARCHITECTURE.md" |
  grep '^| `')

if [[ ${#allowed[@]} -lt 8 ]]; then
  echo "the layer table in docs/ARCHITECTURE.md was not found" >&2
  exit 1
fi

# The folder an include names: the longest folder of the table it lies in
# (platform/sdl/internal.h is in platform/sdl/), else its first folder.
FolderOf() {
  local best="${1%%/*}/" known
  for known in "${!allowed[@]}"; do
    [[ $1 == "$known"* && ${#known} -gt ${#best} ]] && best=$known
  done
  echo "$best"
}

faults=0
for folder in "${!allowed[@]}"; do
  for file in "$root/$folder"*.h "$root/$folder"*.cpp; do
    [[ -e $file ]] || continue
    while IFS=: read -r line included; do
      target=$(FolderOf "$included")
      [[ $target == "$folder" ]] && continue
      if [[ " ${allowed[$folder]} " != *" $target "* ]]; then
        echo "${file#"$root"/}:$line includes $included: $folder may not include $target" >&2
        faults=$((faults + 1))
      fi
    done < <(grep -no '^#include "[a-z_]*/[^"]*"' "$file" | sed 's/#include "//; s/"$//')
  done
done
if [[ $faults -gt 0 ]]; then
  echo "$faults include(s) run up a layer" >&2
  exit 1
fi
echo "every include of the ${#allowed[@]} game folders points down"
