// The shell's host interface, imported from "lsapi.dll", as the module
// needs it. Every entry uses the C calling convention.
#pragma once

#include "platform/windows_api.h"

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

// Messages between the shell and a module's window: a module asks the
// shell's main window to forward it the messages of a zero-terminated list
// (and withdraws that), and answers the revision query into a buffer of
// REVISION_BUFFER_SIZE bytes.
constexpr UINT LM_REGISTERMESSAGE = 9263;
constexpr UINT LM_UNREGISTERMESSAGE = 9264;
constexpr UINT LM_GETREVID = 9265;
constexpr int REVISION_BUFFER_SIZE = 64;

// The shell's functions the module calls, one row each (result, name,
// parameters): declared below from these rows, and listed from them in the
// import library's entries (platform/CMakeLists.txt reads the names of the
// rows as written here, one a line).
#define LSAPI_FUNCTIONS(F)                                     \
    F(BOOL, GetRCBoolDef, (LPCSTR key, BOOL defaultValue))     \
    F(BOOL, AddBangCommand, (LPCSTR name, BangHandler handler)) \
    F(BOOL, RemoveBangCommand, (LPCSTR name))                  \
    F(HWND, GetLitestepWnd, (void))                            \
    F(void, VarExpansion, (LPSTR dest, LPCSTR text))

extern "C" {
#define LSAPI_DECLARE(Result, Name, Parameters) LSAPI_ENTRY Result GALDRIC_CDECL Name Parameters;
LSAPI_FUNCTIONS(LSAPI_DECLARE)
#undef LSAPI_DECLARE
}
