#pragma once

#include "platform/lsapi.h"

// The two entries the shell calls, exported under these undecorated names.
extern "C" int GALDRIC_CDECL initModuleEx(HWND parent, HINSTANCE instance, LPCSTR path);
extern "C" int GALDRIC_CDECL quitModule(HINSTANCE instance);

// The revision query the module answers on its message window.
constexpr UINT LM_GETREVID = 9265;
constexpr UINT LM_REGISTERMESSAGE = 9263;
constexpr UINT LM_UNREGISTERMESSAGE = 9264;
constexpr int REVISION_BUFFER_SIZE = 64;
