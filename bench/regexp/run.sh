#!/bin/sh
# Builds the benchmark preset (Release) and prints the engine's tables against
# PCRE2, RE2, glibc regex and std::regex. Extra arguments go to the program,
# e.g. --lines 200000 for a shorter run or --no-pathological.
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
for module in libpcre2-8 re2; do
  if ! pkg-config --exists "$module"; then
    echo "run.sh: $module not found by pkg-config; install libpcre2-dev and libre2-dev" >&2
    exit 1
  fi
done
cmake --preset bench >/dev/null
cmake --build --preset bench -j4 --target regexp_bench
echo "machine: $(uname -srm), $(nproc) processors online, gcc $(gcc -dumpfullversion)," \
  "pcre2 $(pkg-config --modversion libpcre2-8), re2 (Debian) $(dpkg-query -W -f='${Version}' libre2-dev 2>/dev/null || echo '?')"
exec "$root/build/bench/bin/regexp_bench" "$@"
