#pragma once

#include "platform/lsapi.h"

// Bang handlers and command bodies, bound to their bang names by the
// module's registration table.
void GALDRIC_CDECL AppendLine(HWND caller, LPCSTR args);
void GALDRIC_CDECL SaveVariable(HWND caller, LPCSTR args);

// The pattern commands. Each takes the bang's argument text; firstOnly and
// insertAfter tell the two commands of a pair apart.
void ReplaceLines(const char* args, bool firstOnly);
void DeleteLines(const char* args, bool firstOnly);
void InsertLine(const char* args, bool insertAfter);
