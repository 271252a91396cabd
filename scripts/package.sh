#!/usr/bin/env bash
# Builds both Windows DLLs from clean and packs the release,
# dist/Galdric-<version>.zip:
#
#   x86/Galdric.dll   for the usual 32-bit LiteStep
#   x64/Galdric.dll   for a 64-bit shell
#   galdric-check.exe the theme checker, a 32-bit console program that
#                     runs on every Windows and loads nothing of the shell
#   Galdric.txt       the documentation for theme authors
#   CHANGES.txt       what changed
#   LICENSE.txt       the MIT licence
#   SHA256SUMS        the SHA-256 of each of the files above
#
# The version is the project's (project() in CMakeLists.txt). The same
# sources give the same zip, byte for byte, so anyone can rebuild a release
# and compare: the programs link without time stamps or symbol tables, and every
# entry gets the same time (the last commit's, or SOURCE_DATE_EPOCH), the
# same permissions and no extra attributes, in sorted order.
#
# Progress goes to standard error; the only line on standard output is the
# path of the zip.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=${JOBS:-4}

for tool in x86_64-w64-mingw32-g++ i686-w64-mingw32-g++ zip sha256sum; do
  if ! command -v "$tool" >/dev/null; then
    echo "package: $tool is missing (scripts/setup.sh installs it)" >&2
    exit 1
  fi
done

if [ -n "${SOURCE_DATE_EPOCH:-}" ]; then
  stamp=$SOURCE_DATE_EPOCH
elif ! stamp=$(git log -1 --format=%ct 2>/dev/null) || [ -z "$stamp" ]; then
  echo "package: no git history to date the files by; set SOURCE_DATE_EPOCH" >&2
  exit 1
fi

# Clean folders of its own, so that no stale cache or object of a
# developer's build ends up in a release.
work=build/package
stage=$work/stage
rm -rf "$work"
mkdir -p "$stage"
for arch in x64 x86; do
  echo "package: building $arch/Galdric.dll" >&2
  cmake --preset "mingw-$arch" -B "$work/$arch" >/dev/null
  cmake --build "$work/$arch" -j"$jobs" --target Galdric >/dev/null
  scripts/check-dll.sh "$work/$arch/bin/Galdric.dll" >&2
  mkdir -p "$stage/$arch"
  cp "$work/$arch/bin/Galdric.dll" "$stage/$arch/Galdric.dll"
done
echo "package: building galdric-check.exe" >&2
cmake --build "$work/x86" -j"$jobs" --target galdric-check >/dev/null
cp "$work/x86/bin/galdric-check.exe" "$stage/galdric-check.exe"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$work/x64/CMakeCache.txt")
if [ -z "$version" ]; then
  echo "package: no project version in $work/x64/CMakeCache.txt" >&2
  exit 1
fi

# The texts are read on Windows, where older editors show LF-only files as
# one long line, and where Notepad before Windows 10 takes UTF-8 without
# the mark for the ANSI code page and garbles every letter beyond ASCII:
# the texts go with the mark.
for text in docs/Galdric.txt docs/CHANGES.txt; do
  { printf '\xef\xbb\xbf'; sed 's/\r$//; s/$/\r/' "$text"; } > "$stage/$(basename "$text")"
done
sed 's/\r$//; s/$/\r/' LICENSE > "$stage/LICENSE.txt"

cd "$stage"
files=(CHANGES.txt Galdric.txt LICENSE.txt galdric-check.exe x64/Galdric.dll x86/Galdric.dll)
sha256sum "${files[@]}" > SHA256SUMS
files+=(SHA256SUMS)
chmod 0644 "${files[@]}"
# zip keeps local times: the same zone for touch and zip makes the stored
# time the same on every machine.
export TZ=UTC
touch -d "@$stamp" "${files[@]}"
zip_path=$root/dist/Galdric-$version.zip
mkdir -p "$root/dist"
rm -f "$zip_path"
printf '%s\n' "${files[@]}" | LC_ALL=C sort | zip -q -X -D -9 "$zip_path" -@
echo "package: $(stat -c %s "$zip_path") bytes, sha256 $(sha256sum "$zip_path" | cut -d' ' -f1)" >&2
echo "$zip_path"
