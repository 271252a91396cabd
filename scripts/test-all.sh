#!/usr/bin/env bash
# Builds and runs every test: the demo as a fresh machine would build it,
# the native unit and end-to-end tests, both Windows DLLs checked, packed
# into the release zip and, unpacked from it, run through the same
# end-to-end suite under wine with a virtual display, and the fuzz targets
# for a bounded time.
# Set FUZZ_SECONDS to change the fuzzing time per target (0 skips it).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=${JOBS:-4}
skipped=()

skip() {
  skipped+=("$1")
  echo "test-all: SKIPPED $1" >&2
  if [ "${CI:-}" = "true" ]; then
    echo "test-all: nothing may be skipped in CI" >&2
    exit 1
  fi
}

scripts/setup.sh

# The README's first command must work with nothing but a compiler and
# CMake: with every pkg-config package hidden, the demo still configures,
# builds and runs (its tests are off, so GoogleTest is not looked for).
echo "== demo, without the test peers"
mkdir -p build
PKG_CONFIG_LIBDIR= scripts/demo.sh > build/demo.log 2>&1 || {
  cat build/demo.log
  echo "test-all: scripts/demo.sh failed without the test peers" >&2
  exit 1
}
echo "demo: ran, $(grep -c '^\$ galdric' build/demo.log) bangs"

echo "== native build and tests"
cmake --preset native >/dev/null
cmake --build --preset native -j"$jobs"
ctest --preset native -j"$jobs"

windows_ready=yes
for tool in x86_64-w64-mingw32-g++ i686-w64-mingw32-g++ wine xvfb-run zip unzip; do
  command -v "$tool" >/dev/null || windows_ready=no
done
if [ "$windows_ready" = yes ]; then
  export WINEDEBUG=-all
  export WINEPREFIX=$root/build/wineprefix
  for preset in mingw-x64 mingw-x86; do
    echo "== $preset build"
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j"$jobs"
    bin=$root/build/$preset/bin
    echo "== $preset: exports, imports and version resource"
    scripts/check-dll.sh "$bin/Galdric.dll"
  done
  echo "== release package"
  zip_path=$(scripts/package.sh)
  release=$root/build/release-check
  rm -rf "$release"
  mkdir -p "$release"
  unzip -q "$zip_path" -d "$release"
  (cd "$release" && sha256sum --check --strict SHA256SUMS)
  # package.sh built its DLLs and the checker from clean in folders of its
  # own: the same bytes as those of the builds above show that the build is
  # reproducible.
  for arch in x64 x86; do
    if ! cmp "build/mingw-$arch/bin/Galdric.dll" "$release/$arch/Galdric.dll"; then
      echo "test-all: two builds of $arch/Galdric.dll differ; the release would not be reproducible" >&2
      exit 1
    fi
  done
  if ! cmp build/mingw-x86/bin/galdric-check.exe "$release/galdric-check.exe"; then
    echo "test-all: two builds of galdric-check.exe differ; the release would not be reproducible" >&2
    exit 1
  fi
  echo "== end-to-end tests under wine, against the DLLs unpacked from $(basename "$zip_path")"
  xvfb-run -a scripts/wine-e2e.sh "$release"
else
  skip "Windows DLL builds, release package and wine tests (mingw-w64, wine, xvfb, zip or unzip missing)"
fi

fuzz_seconds=${FUZZ_SECONDS:-60}
if [ "$fuzz_seconds" = 0 ]; then
  skip "fuzzing (FUZZ_SECONDS=0)"
elif command -v clang++ >/dev/null; then
  echo "== fuzz targets, ${fuzz_seconds}s each"
  FUZZ_SECONDS=$fuzz_seconds fuzz/run.sh
else
  skip "fuzzing (clang missing)"
fi

if [ ${#skipped[@]} -gt 0 ]; then
  printf 'test-all: passed, but skipped: %s\n' "${skipped[@]}"
else
  echo "test-all: all tests passed"
fi
