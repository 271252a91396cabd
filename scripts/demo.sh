#!/usr/bin/env bash
# Builds the module and the galdric stand-in shell, then edits a sample
# theme configuration the way a theme's scripts would, showing the file
# after each step.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset native >/dev/null
cmake --build --preset native -j"${JOBS:-4}" --target galdric Galdric >/dev/null
galdric=$PWD/build/native/bin/galdric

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
  "$galdric" --batch "$@"
  echo "--- theme.rc now:"
  sed 's/\r$/    (CR LF)/' theme.rc
}

echo "--- theme.rc to begin with (LF line ends):"
cat theme.rc

show '!GaldAppend' 'theme.rc @TrayVisible true@'
show '!GaldInsertBefore' 'theme.rc ^\*Module @; modules follow@'
show '!GaldReplace' 'theme.rc ^TaskbarHeight @TaskbarHeight 32@'
show --set ThemeWidth=640 '!GaldSaveEvar' 'theme.rc ThemeWidth'
show '!GaldSaveEvar' 'theme.rc ClockFormat @%I:%M %p@'
show '!GaldDelete' 'theme.rc ^TrayVisible'
show --answer no --set GaldricConfirmation '!GaldReplaceAll' 'theme.rc Width @Width 1@'
show '!GaldReplace' 'theme.rc NoSuchSetting @x@'
