// What the stand-in shell itself asks of its host library, beyond the
// entries the module imports. Plain C types only: the two sides may each
// carry their own copy of the C++ runtime.
#pragma once

#include "platform/lsapi.h"

extern "C" {
// A setting without a value (null) counts as switched on.
LSAPI_ENTRY void GALDRIC_CDECL HostSetSetting(LPCSTR name, LPCSTR value);
// The value of a variable as the shell expands it in a bang's arguments:
// the setting, else the environment variable of that name. Writes it to
// dest, cut to size bytes with its NUL, and answers its whole length, or
// -1 when the variable is defined nowhere.
LSAPI_ENTRY int GALDRIC_CDECL HostLookUpVariable(LPCSTR name, LPSTR dest, int size);
// Reads "Name value" lines; false when the file cannot be read.
LSAPI_ENTRY BOOL GALDRIC_CDECL HostLoadRcFile(LPCSTR path);
// Creates the shell's main window, which takes the modules' requests for
// messages; false when no window can be created.
LSAPI_ENTRY BOOL GALDRIC_CDECL HostOpenShell(HINSTANCE instance);
LSAPI_ENTRY void GALDRIC_CDECL HostCloseShell(void);
// Runs a registered bang command; false when the name is unknown.
LSAPI_ENTRY BOOL GALDRIC_CDECL HostFireBang(LPCSTR name, LPCSTR args);
// The windows that asked for messages, in the order they asked.
LSAPI_ENTRY int GALDRIC_CDECL HostMessageWindowCount(void);
LSAPI_ENTRY HWND GALDRIC_CDECL HostMessageWindow(int index);
// Every call the modules made, one line each ("AddBangCommand !GaldAppend"),
// so that tests can check what was asked of the shell and in what order.
LSAPI_ENTRY int GALDRIC_CDECL HostCallCount(void);
LSAPI_ENTRY LPCSTR GALDRIC_CDECL HostCall(int index);
LSAPI_ENTRY void GALDRIC_CDECL HostClearCalls(void);
}
