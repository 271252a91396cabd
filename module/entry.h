#pragma once

#include "platform/lsapi.h"

// The two entries the shell calls, exported under these undecorated names.
extern "C" int GALDRIC_CDECL initModuleEx(HWND parent, HINSTANCE instance, LPCSTR path);
extern "C" int GALDRIC_CDECL quitModule(HINSTANCE instance);
