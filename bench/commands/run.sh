#!/usr/bin/env bash
# Times the line-editing commands through galdric on two large
# configuration-shaped files (lines of about 60 bytes, and the short lines
# of a terse theme, about 25 bytes), side by side with GNU sed -i and
# perl -pi doing the same edits, and with a durable copy of the file
# (dd conv=fsync) as the floor for reading and safely writing its bytes, and
# with that copy renamed over the original and its folder flushed: the least
# that replacing a file safely costs, which on top of the copy pays for
# releasing the original's blocks. Every figure is the median of
# RUNS rounds of the whole process: wall time and peak resident memory
# (/usr/bin/time -v; the wall time by the shell's clock around it). Each
# run edits a fresh copy of the file.
#
#   bench/commands/run.sh [RUNS]      (BYTES=... to change the file size,
#                                      BENCH_DIR=... for the scratch folder,
#                                      GALDRIC=... to time another galdric,
#                                      SHAPES=short for the short lines alone)
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
runs=${1:-5}
bytes=${BYTES:-100000000}
build=$root/build/bench-commands
data=${BENCH_DIR:-$build/data}

for tool in /usr/bin/time sed perl dd cmake; do
  command -v "$tool" >/dev/null || { echo "run.sh: $tool is missing" >&2; exit 1; }
done

echo "== building galdric (Release) in $build"
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DGALDRIC_TESTS=OFF >/dev/null
cmake --build "$build" -j4 --target galdric Galdric >/dev/null
galdric=${GALDRIC:-$build/bin/galdric}

mkdir -p "$data"
work=$data/work.txt
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# Measures every edit on the file of one shape and prints its table.
run_shape() {
  local shape=$1
  base=$data/base-$shape-$bytes.txt
  if [ ! -f "$base" ]; then
    echo "== generating $base"
    perl bench/commands/make_config.pl "$base" "$bytes" "$shape"
  fi
  lines=$(wc -l <"$base")
  local size
  size=$(stat -c %s "$base")
  echo "== $shape lines: $lines lines, $size bytes; $runs runs each"

  # One command line per measured tool and edit; each edits $work.
  cmd_dd=(dd if="$base" of="$data/copy.txt" bs=1M conv=fsync status=none)
  cmd_replace=(sh -c 'dd if="$1" of="$1.new" bs=1M conv=fsync status=none && mv "$1.new" "$1" && sync "${1%/*}"' sh "$work")
  cmd_literal_galdric=("$galdric" --batch '!GaldReplaceAll' "$work Opacity=80 Opacity=90")
  cmd_literal_sed=(sed -i '/Opacity=80/c Opacity=90' "$work")
  cmd_literal_perl=(perl -pi -e '$_ = "Opacity=90\r\n" if /Opacity=80/' "$work")
  cmd_group_galdric=("$galdric" --batch '!GaldReplaceAll' "$work ^(Color[0-9]+)=.* @\\1 = &@")
  cmd_group_sed=(sed -i -E 's/^(Color[0-9]+)=.*/\1 = &/' "$work")
  cmd_group_perl=(perl -pi -e 's/^(Color[0-9]+)=.*/$1 = $&/' "$work")
  cmd_setrun_galdric=("$galdric" --batch '!GaldDeleteAll' "$work [a-z]+=[0-9]+")
  cmd_setrun_sed=(sed -i -E '/[a-z]+=[0-9]+/d' "$work")
  cmd_setrun_perl=(perl -ni -e 'print unless /[a-z]+=[0-9]+/' "$work")
  cmd_choice_galdric=("$galdric" --batch '!GaldReplaceAll' "$work ^(Opacity|Color[0-9]+)=([0-9a-f]+) \\2=\\1")
  cmd_choice_sed=(sed -i -E 's/^(Opacity|Color[0-9]+)=([0-9a-f]+)/\2=\1/' "$work")
  cmd_choice_perl=(perl -pi -e 's/^(Opacity|Color[0-9]+)=([0-9a-f]+)/$2=$1/' "$work")
  cmd_delete_galdric=("$galdric" --batch '!GaldDeleteAll' "$work ^;")
  cmd_delete_sed=(sed -i '/^;/d' "$work")
  cmd_delete_perl=(perl -ni -e 'print unless /^;/' "$work")
  cmd_insert_galdric=("$galdric" --batch '!GaldInsertAfter' "$work ^\\[Section100000\\] NewKey=1")
  cmd_insert_sed=(sed -i '/^\[Section100000\]/a NewKey=1' "$work")
  cmd_insert_perl=(perl -pi -e '$_ .= "NewKey=1\r\n" if /^\[Section100000\]/' "$work")
  cmd_saveevar_galdric=("$galdric" --batch '!GaldSaveEvar' "$work ThemeLastKey 42")
  cmd_saveevar_sed=(sed -i '0,/themelastkey/I{s/.*themelastkey.*/ThemeLastKey "42"/I}' "$work")
  cmd_saveevar_perl=(perl -pi -e 'if (!$done && /themelastkey/i) { $_ = "ThemeLastKey \"42\"\r\n"; $done = 1 }' "$work")

  edits=(literal group choice setrun delete insert saveevar)
  declare -A titles=(
    [literal]="ReplaceAll, literal text"
    [group]="ReplaceAll, group, .* and &"
    [choice]="ReplaceAll, alternation and groups"
    [setrun]="DeleteAll of a set run"
    [delete]="DeleteAll comment lines"
    [insert]="InsertAfter a section header"
    [saveevar]="SaveEvar, name near the end"
  )
  names=(dd replace)
  for edit in "${edits[@]}"; do
    names+=("${edit}_galdric" "${edit}_sed" "${edit}_perl")
  done

  # Runs NAME once on a fresh copy of the file and appends its wall time and
  # peak memory to walls[NAME] and rsss[NAME]; the last run of each leaves
  # digests[NAME], of the edited file with its CRs taken out, so that results
  # can be compared across tools that keep or write line ends differently.
  declare -A walls rsss digests results
  measure_once() {
    local name=$1
    rm -f "$work" "$work.new" "$data/copy.txt"
    cp "$base" "$work"
    sync
    local start=$EPOCHREALTIME
    local -n command=cmd_$name
    /usr/bin/time -v -o "$data/time.txt" "${command[@]}" >/dev/null 2>"$data/stderr.txt" || {
      echo "run.sh: $name failed:" >&2
      cat "$data/stderr.txt" >&2
      exit 1
    }
    local end=$EPOCHREALTIME
    # time -v prints the wall time to the hundredth; the shell's clock is finer.
    walls[$name]+=" $(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", b - a }')"
    rsss[$name]+=" $(awk -F': ' '/Maximum resident set size/ { print $2 }' "$data/time.txt")"
    digests[$name]=-
    [ -f "$data/copy.txt" ] || digests[$name]=$(tr -d '\r' <"$work" | md5sum | cut -c1-8)
}

# Rounds of one run of everything, so that whatever else the machine does
# falls on all tools alike.
for ((round = 1; round <= runs; round++)); do
  echo "== round $round of $runs"
  for name in "${names[@]}"; do
    measure_once "$name"
  done
done
for name in "${names[@]}"; do
  results[$name]="$(tr ' ' '\n' <<<"${walls[$name]}" | grep . | median) $(tr ' ' '\n' <<<"${rsss[$name]}" | grep . | median) ${digests[$name]}"
  echo "   $name: wall${walls[$name]}; median ${results[$name]}"
done

read -r dd_wall _ _ <<<"${results[dd]}"
read -r replace_wall _ _ <<<"${results[replace]}"
file_kb=$((size / 1024))
echo
echo "== $shape lines: medians of $runs runs, $lines lines, $size bytes. dd copy: ${dd_wall} s, replace: ${replace_wall} s."
printf '%-34s %9s %9s %9s %8s %8s %8s %8s %9s %6s %s\n' edit "galdric s" "sed s" "perl s" "/sed" "/perl" "/dd" "/replace" "RSS MB" "/file" "same result"
misses=0
for edit in "${edits[@]}"; do
  read -r g_wall g_rss g_digest <<<"${results[${edit}_galdric]}"
  read -r s_wall _ s_digest <<<"${results[${edit}_sed]}"
  read -r p_wall _ p_digest <<<"${results[${edit}_perl]}"
  same=yes
  [ "$g_digest" = "$s_digest" ] && [ "$g_digest" = "$p_digest" ] || same=NO
  row=$(awk -v g="$g_wall" -v s="$s_wall" -v p="$p_wall" -v d="$dd_wall" -v c="$replace_wall" -v r="$g_rss" -v f="$file_kb" \
    'BEGIN { printf "%9.3f %9.3f %9.3f %8.2f %8.2f %8.2f %8.2f %9.1f %6.3f", g, s, p, g / s, g / p, g / d, g / c, r / 1024, r / f }')
  printf '%-34s %s %s\n' "${titles[$edit]}" "$row" "$same"
  verdict=$(awk -v g="$g_wall" -v s="$s_wall" -v d="$dd_wall" -v r="$g_rss" -v f="$file_kb" \
    'BEGIN { m = ""; if (g > 0.35 * s) m = m " time>0.35*sed"; if (g > 1.3 * d) m = m " time>1.3*dd"; if (r >= 0.1 * f) m = m " rss>=0.1*file"; print m }')
  if [ -n "$verdict" ]; then
    echo "   target missed:$verdict"
    misses=$((misses + 1))
  fi
done
for floor in dd replace; do
  title="dd bs=1M conv=fsync (copy)"
  [ "$floor" = replace ] && title="the copy renamed over the file"
  printf '%-34s %9s %9s %9s %8s %8s %8s %8s %9.1f\n' "$title" "" "" "" "" "" "" "" \
    "$(awk -v r="$(echo "${results[$floor]}" | cut -d' ' -f2)" 'BEGIN { print r / 1024 }')"
done
echo
echo "Targets: galdric at most 1.3x the dd copy and 0.35x sed -i, peak RSS under 0.1x the file."
echo "Notes: galdric syncs the new file and its folder to disk before and after the rename; sed -i and"
echo "perl -pi do not. galdric writes CR LF after every line (the input has CR LF throughout, so the"
echo "bytes agree with the others once CRs are set aside: 'same result'). sed's a and c act on every"
echo "matching line where galdric's InsertAfter takes the first only; the section header is unique."
echo "In the group edit, sed's and perl's & take the line's CR along, galdric's does not. In the"
echo "alternation edit galdric replaces the whole line and sed and perl the match: on the long lines,"
echo "where text follows the match, their results differ ('same result' NO), on the short ones not."
echo "/replace: to the dd copy written beside the file, renamed over it and its folder flushed, which"
echo "also pays for releasing the old file's blocks, as every edit that replaces the file does."
[ "$misses" -eq 0 ] && echo "All targets met." || echo "$misses edit(s) missed a target."
}

for shape in ${SHAPES:-long short}; do
  run_shape "$shape"
done
