#!/usr/bin/env bash
# Runs the end-to-end suite under wine against the Galdric.dll of both
# Windows builds, through the galdric.exe of the same build, and the
# checker's tests against the 32-bit galdric-check.exe. Expects a display
# (run it under xvfb-run).
#
#   scripts/wine-e2e.sh            the DLLs in build/mingw-x64/bin and
#                                  build/mingw-x86/bin, the checker in
#                                  build/mingw-x86/bin
#   scripts/wine-e2e.sh FOLDER     the DLLs and the checker of an unpacked
#                                  release, FOLDER/x64/Galdric.dll,
#                                  FOLDER/x86/Galdric.dll and
#                                  FOLDER/galdric-check.exe
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
release=${1:+$(cd "$1" && pwd)}
export WINEDEBUG=${WINEDEBUG:--all}
export WINEPREFIX=${WINEPREFIX:-$root/build/wineprefix}
# The locales of the double-byte code pages (scripts/setup.sh).
export GALDRIC_E2E_LOCPATH=${GALDRIC_E2E_LOCPATH:-$root/build/locales}
# One wine server for the whole run: starting it is the slow part. The
# first start in a new prefix also creates the prefix.
mkdir -p "$WINEPREFIX"
# A server already running for this prefix serves as well.
wineserver -p 600 2>/dev/null || true
wine cmd /c exit >/dev/null 2>&1 || true
trap 'wineserver -k || true' EXIT
status=0
checker=$root/build/mingw-x86/bin/galdric-check.exe
if [ -n "$release" ]; then
  checker=$release/galdric-check.exe
  # Anyone who passes the module on passes its licence with it: the zip
  # holds it, with its sum.
  if ! grep -q ' LICENSE.txt$' "$release/SHA256SUMS" ||
    ! (cd "$release" && grep ' LICENSE.txt$' SHA256SUMS | sha256sum --check --strict --quiet) ||
    ! cmp -s <(sed 's/\r$//' "$release/LICENSE.txt") "$root/LICENSE"; then
    echo "-- the release lacks LICENSE.txt, its sum, or the licence's text" >&2
    status=1
  fi
  # Every Notepad shows the texts right only with the UTF-8 mark.
  for text in Galdric.txt CHANGES.txt; do
    if [ "$(head -c 3 "$release/$text" | od -An -tx1 | tr -d ' ')" != efbbbf ] ||
      ! cmp -s <(tail -c +4 "$release/$text" | sed 's/\r$//') "$root/docs/$text"; then
      echo "-- the release's $text lacks the UTF-8 mark, or is not docs/$text" >&2
      status=1
    fi
  done
fi
for arch in x64 x86; do
  bin=$root/build/mingw-$arch/bin
  if [ -n "$release" ]; then
    dll=$release/$arch/Galdric.dll
    command="wine $bin/galdric.exe --module $dll"
  else
    dll=$bin/Galdric.dll
    command="wine $bin/galdric.exe"
  fi
  bits=64
  [ "$arch" = x86 ] && bits=32
  echo "-- e2e under wine: $dll"
  wine "$bin/version_check.exe" "$dll" || status=1
  wine "$bin/file_edit_check.exe" || status=1
  GALDRIC_E2E_WINE=1 GALDRIC_E2E_BITS=$bits GALDRIC_E2E_COMMAND="$command" GALDRIC_E2E_CHECK_COMMAND="wine $checker" \
    build/native/bin/e2e_tests --gtest_brief=1 || status=1
done
exit $status
