// The Windows interfaces the module and the stand-in shell use. On Windows
// they are the system's own; elsewhere a small layer of ours stands in for
// the handful of window operations and for MessageBoxA.
#pragma once

#if defined(_WIN32)
#include <windows.h>
#else
#include "platform/posix/win32_subset.h"
#endif
