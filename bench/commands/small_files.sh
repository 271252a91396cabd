#!/usr/bin/env bash
# Times a bang on a theme-sized file, which is what users feel: BANGS
# ReplaceAll bangs in one `galdric --script` run (in-process, so that
# loading the module is paid once and not counted per bang), on files of
# 1, 4, 16 and 64 KB, side by side with the floor, a bare durable replace
# of the same file (read it, write a new file beside it, flush it, rename
# it over the file, flush the folder; durable_replace.cpp), and the same
# bangs on a 6 KB file alone in its folder and beside 100,000 other files.
# Every figure is the median of RUNS rounds; each round runs every row once,
# so that whatever else the machine does falls on all rows alike.
#
#   bench/commands/small_files.sh [RUNS]   (BANGS=... bangs per run,
#                                           GALDRIC=... another galdric to
#                                           time beside this one's build)
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
runs=${1:-5}
bangs=${BANGS:-200}
build=$root/build/bench-commands
data=$build/small
other=${GALDRIC:-}

echo "== building galdric (Release) in $build"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DGALDRIC_TESTS=OFF >/dev/null
cmake --build "$build" -j4 --target galdric Galdric >/dev/null
galdric=$build/bin/galdric
mkdir -p "$data"
g++ -O2 -o "$data/durable_replace" bench/commands/durable_replace.cpp
# The journal of these runs, not the user's.
export XDG_STATE_HOME=$data/state

# A theme file of about BYTES bytes, lines of about 40 bytes with CR LF,
# one "Opacity=80" line half way.
make_theme() {
  perl -e 'my ($bytes) = @ARGV; my ($n, $out) = (0, "");
    while (length($out) < $bytes) { $out .= length($out) < $bytes / 2 || $out =~ /Opacity/ ?
      sprintf("Key%04d=\"value of the theme %04d\"\r\n", $n, $n) : "Opacity=80\r\n"; $n++ }
    print $out' "$1" >"$2"
}

# The bangs of one run: each changes the file, back and forth; the last
# leaves the value it ends with.
for ((i = 0; i < bangs; i++)); do
  [ $((i % 2)) -eq 0 ] && echo '!GaldReplaceAll FILE Opacity=80 Opacity=90' || echo '!GaldReplaceAll FILE Opacity=90 Opacity=80'
done >"$data/bangs.template"
last=$([ $((bangs % 2)) -eq 1 ] && echo 90 || echo 80)

sizes=(1024 4096 16384 65536)
rows=()
for size in "${sizes[@]}"; do
  mkdir -p "$data/s$size"
  make_theme "$size" "$data/s$size/base.txt"
  rows+=("floor:s$size" "galdric:s$size")
  [ -n "$other" ] && rows+=("other:s$size")
done
# The same 6 KB file alone in its folder and beside 100,000 other files.
mkdir -p "$data/empty" "$data/crowded"
make_theme 6144 "$data/empty/base.txt"
cp "$data/empty/base.txt" "$data/crowded/base.txt"
if [ "$(find "$data/crowded" -maxdepth 1 -name 'other-*' | wc -l)" -ne 100000 ]; then
  echo "== making 100,000 files in $data/crowded"
  (cd "$data/crowded" && perl -e 'for (1 .. 100000) { open(my $f, ">", "other-$_") or die; }')
fi
rows+=("floor:empty" "galdric:empty" "floor:crowded" "galdric:crowded")
[ -n "$other" ] && rows+=("other:empty" "other:crowded")

declare -A seconds
# Runs one row on a fresh copy of its file; the seconds it took per bang.
run_row() {
  local tool=${1%%:*} place=$data/${1#*:}
  cp "$place/base.txt" "$place/f.txt"
  sed "s|FILE|$place/f.txt|" "$data/bangs.template" >"$data/bangs.txt"
  sync
  local spent
  case $tool in
  floor) spent=$("$data/durable_replace" "$place/f.txt" "$bangs") ;;
  galdric | other)
    local program=$galdric
    [ "$tool" = other ] && program=$other
    local start=$EPOCHREALTIME
    "$program" --script "$data/bangs.txt" >/dev/null
    spent=$(awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { print b - a }')
    grep -q "Opacity=$last" "$place/f.txt" || { echo "small_files.sh: $1 did not edit the file" >&2; exit 1; }
    ;;
  esac
  awk -v s="$spent" -v n="$bangs" 'BEGIN { printf "%.4f", s * 1000 / n }'
}

for ((round = 1; round <= runs; round++)); do
  for row in "${rows[@]}"; do
    seconds[$row]+=" $(run_row "$row")"
  done
done
median() { tr ' ' '\n' | grep . | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
declare -A ms
for row in "${rows[@]}"; do
  ms[$row]=$(median <<<"${seconds[$row]}")
  echo "   $row: ms per bang${seconds[$row]}; median ${ms[$row]}"
done

echo
echo "== ms per bang, medians of $runs rounds of $bangs bangs each"
header="%-22s %9s %9s %9s"
[ -n "$other" ] && header+=" %9s %9s"
printf "$header\n" file floor galdric /floor ${other:+other /floor}
misses=0
report() {
  local name=$1 key=$2 target=$3
  local line
  line=$(awk -v f="${ms[floor:$key]}" -v g="${ms[galdric:$key]}" 'BEGIN { printf "%9.3f %9.3f %9.2f", f, g, g / f }')
  [ -n "$other" ] && line+=$(awk -v f="${ms[floor:$key]}" -v o="${ms[other:$key]}" 'BEGIN { printf " %9.3f %9.2f", o, o / f }')
  printf '%-22s %s\n' "$name" "$line"
  if [ -n "$target" ] && awk -v f="${ms[floor:$key]}" -v g="${ms[galdric:$key]}" -v t="$target" 'BEGIN { exit !(g > t * f) }'; then
    echo "   target missed: galdric > ${target}x the floor"
    misses=$((misses + 1))
  fi
}
for size in "${sizes[@]}"; do
  report "$((size / 1024)) KB" "s$size" 1.25
done
report "6 KB alone" empty ""
report "6 KB, 100,000 beside" crowded ""
crowded=$(awk -v e="${ms[galdric:empty]}" -v c="${ms[galdric:crowded]}" 'BEGIN { printf "%.2f", c / e }')
echo "galdric beside 100,000 files / alone: $crowded"
if awk -v r="$crowded" 'BEGIN { exit !(r > 1.2) }'; then
  echo "   target missed: more than 1.2x"
  misses=$((misses + 1))
fi
if [ -n "$other" ]; then
  echo "other beside 100,000 files / alone: $(awk -v e="${ms[other:empty]}" -v c="${ms[other:crowded]}" 'BEGIN { printf "%.2f", c / e }')"
fi
echo
echo "Targets: a bang at most 1.25x the floor on every size; beside 100,000 files at most 1.2x alone."
[ "$misses" -eq 0 ] && echo "All targets met." || echo "$misses target(s) missed."
