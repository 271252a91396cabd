#!/bin/sh
# Builds the fuzz targets (clang, ASan + UBSan) into
# build/fuzz and runs each for FUZZ_SECONDS seconds (default 60). Exits
# non-zero when any target finds a crash, a broken invariant, a leak or a
# timeout. The seed corpus under fuzz/corpus is only read: what the fuzzers
# learn goes to build/fuzz/corpus, findings to build/fuzz/artifacts, the logs
# to build/fuzz/logs.
set -eu

root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${FUZZ_SECONDS:-60}
cd "$root"

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target fuzz_compile fuzz_search fuzz_substitute fuzz_characters commands_fuzz fuzz_decode --parallel 2

status=0
# target:max_len. Compile inputs may be long enough to reach "regexp too big".
for entry in fuzz_compile:4096 fuzz_search:1024 fuzz_substitute:512 fuzz_characters:1024 commands_fuzz:4096 \
    fuzz_decode:4096; do
    target=${entry%%:*}
    max_len=${entry##*:}
    work=build/fuzz/corpus/$target
    artifacts=build/fuzz/artifacts/$target
    log=build/fuzz/logs/$target.log
    mkdir -p "$work" "$artifacts" build/fuzz/logs
    binary=build/fuzz/bin/$target
    [ -x "$binary" ] || binary=build/fuzz/fuzz/$target
    echo "== $target: ${seconds} s, max_len $max_len"
    if "$binary" "$work" "fuzz/corpus/$target" -dict=fuzz/regexp.dict \
        -max_len="$max_len" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
        -artifact_prefix="$artifacts/" -print_final_stats=1 >"$log" 2>&1; then
        grep -E '^stat::(number_of_executed_units|peak_rss_mb)|^Done' "$log" || true
    else
        status=1
        tail -n 40 "$log"
        echo "== $target: FINDING (input saved under $artifacts, log $log)"
    fi
done
exit $status
