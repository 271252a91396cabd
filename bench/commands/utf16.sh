#!/usr/bin/env bash
# Times edits of one configuration-shaped text (lines of about 60 bytes,
# ASCII) through galdric in three forms side by side: without a mark, with
# the UTF-8 mark, and as UTF-16 (little endian, with its mark, twice the
# bytes). A UTF-16 file is read through once to be validated and then edited
# chunk by chunk, so its peak memory should not grow with its size. Every
# figure is the median of RUNS rounds of the whole process: wall time and
# peak resident memory (/usr/bin/time). Each run edits a fresh copy.
#
#   bench/commands/utf16.sh [RUNS]    (BYTES=... for the text's size in
#                                      bytes without a mark, default 100 MB;
#                                      BENCH_DIR=... for the scratch folder)
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
runs=${1:-3}
bytes=${BYTES:-100000000}
build=$root/build/bench-commands
data=${BENCH_DIR:-$build/data}

for tool in /usr/bin/time iconv cmake perl; do
  command -v "$tool" >/dev/null || { echo "utf16.sh: $tool is missing" >&2; exit 1; }
done

echo "== building galdric (Release) in $build"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DGALDRIC_TESTS=OFF >/dev/null
cmake --build "$build" -j4 --target galdric Galdric >/dev/null
galdric=$build/bin/galdric

mkdir -p "$data"
base=$data/base-long-$bytes.txt
[ -f "$base" ] || perl bench/commands/make_config.pl "$base" "$bytes" long
declare -A form_file=([none]=$data/form-none.txt [utf8]=$data/form-utf8.txt [utf16]=$data/form-utf16.txt)
cp "$base" "${form_file[none]}"
{ printf '\xEF\xBB\xBF'; cat "$base"; } >"${form_file[utf8]}"
{ printf '\xFF\xFE'; iconv -f UTF-8 -t UTF-16LE "$base"; } >"${form_file[utf16]}"
work=$data/work.txt
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

edits=("ReplaceAll with a group|!GaldReplaceAll|$work ^(Color[0-9]*)=(.*)_ @\\1 = \\2@"
       "DeleteAll of comment lines|!GaldDeleteAll|$work ^;"
       "InsertAfter a header|!GaldInsertAfter|$work ^\\[Section1\\] @; edited@")

printf '%-28s %-6s %10s %8s %9s\n' "edit" "form" "size MB" "s" "peak MB"
for edit in "${edits[@]}"; do
  IFS='|' read -r name bang args <<<"$edit"
  for form in none utf8 utf16; do
    times=()
    peaks=()
    for _ in $(seq "$runs"); do
      cp "${form_file[$form]}" "$work"
      sync "$work"
      start=$(date +%s.%N)
      peak=$(/usr/bin/time -f %M "$galdric" --batch "$bang" "$args" 2>&1 >/dev/null | tail -1)
      stop=$(date +%s.%N)
      times+=("$(echo "$stop - $start" | bc)")
      peaks+=("$peak")
    done
    size=$(stat -c %s "${form_file[$form]}")
    printf '%-28s %-6s %10.1f %8.3f %9.1f\n' "$name" "$form" "$(echo "$size / 1000000" | bc -l)" \
      "$(printf '%s\n' "${times[@]}" | median)" "$(echo "$(printf '%s\n' "${peaks[@]}" | median) / 1024" | bc -l)"
  done
done
rm -f "$work"
