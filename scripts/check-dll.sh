#!/usr/bin/env bash
# Checks what the shell sees of a built Galdric.dll: exactly the two entries
# under their undecorated names, the host calls imported from lsapi.dll,
# and the licence's copyright line in its version resource.
set -euo pipefail
dll=$1
copyright=$(grep -m1 '^Copyright ' "$(dirname "$0")/../LICENSE")
dump=$(objdump -p "$dll")
exports=$(sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$dump" | sed -n 's/^\s*\[ *[0-9]*\] //p' | sort | xargs)
if [ "$exports" != "initModuleEx quitModule" ]; then
  echo "check-dll: $dll exports '$exports', expected 'initModuleEx quitModule'" >&2
  exit 1
fi
imports=$(awk '/DLL Name: lsapi.dll/{on=1; next} /DLL Name:/{on=0} on && NF==3 {print $3}' <<<"$dump" | sort | xargs)
expected="AddBangCommand GetLitestepWnd GetRCBoolDef RemoveBangCommand VarExpansion"
if [ "$imports" != "$expected" ]; then
  echo "check-dll: $dll imports '$imports' from lsapi.dll, expected '$expected'" >&2
  exit 1
fi
# The resource's texts are UTF-16: strings -el lists them one a line.
if ! strings -el "$dll" | grep -qxF "$copyright"; then
  echo "check-dll: $dll lacks '$copyright' in its version resource" >&2
  exit 1
fi
echo "check-dll: $dll exports $exports; imports $imports from lsapi.dll; $copyright"
