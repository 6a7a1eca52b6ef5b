#!/usr/bin/env bash
# Builds the fuzz targets with clang (address, undefined and libFuzzer) and
# runs each for FUZZ_SECONDS (default 20) from a seed corpus of the test
# fixtures and shipped data (pictures and music from the game's build folder
# when it is given). Fails on any crash or sanitizer report.
#   run.sh <source dir> <build dir> [game build dir]
set -euo pipefail
source_dir=$(cd "$1" && pwd)
build_dir=$2
data_dir=${3:-}
seconds=${FUZZ_SECONDS:-20}
cxx=${FUZZ_CXX:-clang++}
jobs=${FUZZ_JOBS:-2}

cmake -S "$source_dir/tests/fuzz/targets" -B "$build_dir" -DCMAKE_CXX_COMPILER="$cxx" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build_dir" -j"$jobs"

fixtures=$source_dir/tests/fixtures
seed() {  # seed <target> <files...>: a fresh corpus folder from the given files
  local corpus=$build_dir/corpus/$1
  rm -rf "$corpus"
  mkdir -p "$corpus"
  shift
  for file in "$@"; do
    [ -f "$file" ] && cp "$file" "$corpus/$(echo "$file" | md5sum | cut -c1-12)"
  done
  return 0
}
shopt -s nullglob globstar
seed fuzz_grid_file "$fixtures"/world/**/*.txt "$source_dir"/mapdata/*.txt
seed fuzz_enemy_kinds "$fixtures"/**/enemydata1.csv "$source_dir"/enemydata/*.csv
seed fuzz_magic_kinds "$fixtures"/**/magic.csv "$source_dir"/magic/*.csv
seed fuzz_key_config "$fixtures"/**/keyconfig.csv "$source_dir"/key/*.csv
seed fuzz_image_header "$fixtures"/**/*.png "$fixtures"/**/*.bmp ${data_dir:+"$data_dir"/graph/*.png}
seed fuzz_midi_file "$fixtures"/**/*.mid ${data_dir:+"$data_dir"/bgm/*.mid}
seed fuzz_catalog ${data_dir:+"$data_dir"/locale/*/LC_MESSAGES/*.mo}

status=0
for target in fuzz_grid_file fuzz_enemy_kinds fuzz_magic_kinds fuzz_key_config \
  fuzz_image_header fuzz_midi_file fuzz_catalog; do
  dict=()
  case $target in
    fuzz_grid_file) dict=(-dict="$source_dir/tests/fuzz/grid.dict") ;;
    fuzz_image_header) dict=(-dict="$source_dir/tests/fuzz/image.dict") ;;
    fuzz_midi_file) dict=(-dict="$source_dir/tests/fuzz/midi.dict") ;;
    fuzz_catalog) dict=(-dict="$source_dir/tests/fuzz/catalog.dict") ;;
  esac
  rm -rf "$build_dir/artifacts/$target"
  mkdir -p "$build_dir/artifacts/$target"
  log=$build_dir/$target.log
  echo "== $target: $seconds s"
  if ! "$build_dir/$target" -max_total_time="$seconds" -rss_limit_mb=2048 -max_len=65536 \
      -timeout=10 -print_final_stats=1 -artifact_prefix="$build_dir/artifacts/$target/" \
      "${dict[@]}" "$build_dir/corpus/$target" >"$log" 2>&1; then
    echo "$target FAILED; see $log"
    tail -n 40 "$log"
    status=1
    continue
  fi
  grep -E "stat::number_of_executed_units|stat::average_exec_per_sec|Done [0-9]+ runs" "$log" || true
done
exit $status
