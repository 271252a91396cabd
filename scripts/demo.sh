#!/usr/bin/env bash
# Builds the module and the galdric stand-in shell, then edits a sample
# theme configuration the way a theme's scripts would, showing the file
# after each step.
#
# Needs nothing but a C++ compiler and CMake: the demo has a build folder
# of its own with the tests off, so none of the test peers (GoogleTest,
# PCRE2) is looked for.
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/demo
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGALDRIC_TESTS=OFF >/dev/null
cmake --build "$build" -j"${JOBS:-4}" --target galdric Galdric lsapi >/dev/null
galdric=$PWD/$build/bin/galdric

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
cat > theme.rc <<'RC'
; settings of a sample theme
ThemeWidth 20
TaskbarHeight 28
	ClockFormat "%H:%M"
*Module Galdric.dll
RC

show() {
  echo
  echo "\$ galdric $*"
  local status=0
  "$galdric" --batch "$@" || status=$?
  # 5: the module showed a warning, as the last step means it to.
  if [ "$status" -eq 5 ]; then
    echo "(galdric exit status 5: a warning was shown)"
  elif [ "$status" -ne 0 ]; then
    exit "$status"
  fi
  echo "--- theme.rc now:"
  sed 's/\r$/    (CR LF)/' theme.rc
}

echo "--- theme.rc to begin with (LF line ends):"
cat theme.rc

show '!GaldAppend' 'theme.rc @TrayVisible true@'
show '!GaldInsertBefore' 'theme.rc ^\*Module @\~ modules follow@'
show '!GaldReplace' 'theme.rc ^TaskbarHeight @TaskbarHeight 32@'
show --set ThemeWidth=640 '!GaldSaveEvar' 'theme.rc ThemeWidth'
show '!GaldSaveEvar' 'theme.rc ClockFormat @%I:%M %p@'
show '!GaldDelete' 'theme.rc ^TrayVisible'
show --answer no --set GaldricConfirmation '!GaldReplaceAll' 'theme.rc Width @Width 1@'
show '!GaldReplace' 'theme.rc NoSuchSetting @x@'
