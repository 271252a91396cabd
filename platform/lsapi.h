// The shell's host interface, imported from "lsapi.dll", as the module
// needs it. Every entry uses the C calling convention.
#pragma once

#include "platform/win32.h"

#if defined(_WIN32)
#define GALDRIC_CDECL __cdecl
#if defined(GALDRIC_BUILDING_LSAPI)
#define LSAPI_ENTRY __declspec(dllexport)
#else
#define LSAPI_ENTRY __declspec(dllimport)
#endif
#else
#define GALDRIC_CDECL
#define LSAPI_ENTRY __attribute__((visibility("default")))
#endif

using BangHandler = void(GALDRIC_CDECL*)(HWND caller, LPCSTR args);

// VarExpansion writes at most this many bytes, its NUL included.
constexpr int VAR_EXPANSION_SIZE = 4096;

extern "C" {
LSAPI_ENTRY BOOL GALDRIC_CDECL GetRCBoolDef(LPCSTR key, BOOL defaultValue);
LSAPI_ENTRY BOOL GALDRIC_CDECL AddBangCommand(LPCSTR name, BangHandler handler);
LSAPI_ENTRY BOOL GALDRIC_CDECL RemoveBangCommand(LPCSTR name);
LSAPI_ENTRY HWND GALDRIC_CDECL GetLitestepWnd(void);
LSAPI_ENTRY void GALDRIC_CDECL VarExpansion(LPSTR dest, LPCSTR text);
}
