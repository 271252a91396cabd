#!/usr/bin/env bash
# Runs the end-to-end suite against galdric.exe and Galdric.dll of both
# Windows builds under wine. Expects a display (run it under xvfb-run).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
export WINEDEBUG=${WINEDEBUG:--all}
export WINEPREFIX=${WINEPREFIX:-$root/build/wineprefix}
# One wine server for the whole run: starting it is the slow part. The
# first start in a new prefix also creates the prefix.
mkdir -p "$WINEPREFIX"
# A server already running for this prefix serves as well.
wineserver -p 600 2>/dev/null || true
wine cmd /c exit >/dev/null 2>&1 || true
trap 'wineserver -k || true' EXIT
status=0
for preset in mingw-x64 mingw-x86; do
  echo "-- e2e under wine: $preset"
  wine "build/$preset/bin/version_check.exe" "build/$preset/bin/Galdric.dll" 0.7.0.0 || status=1
  wine "build/$preset/bin/file_edit_check.exe" || status=1
  GALDRIC_E2E_WINE=1 GALDRIC_E2E_COMMAND="wine $root/build/$preset/bin/galdric.exe" \
    build/native/bin/e2e_tests --gtest_brief=1 || status=1
done
exit $status
