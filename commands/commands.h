#pragma once

#include "platform/lsapi.h"

// Bang handlers and command bodies, bound to their bang names by the
// module's registration table.
void GALDRIC_CDECL AppendLine(HWND caller, LPCSTR args);
