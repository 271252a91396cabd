// What the stand-in shell does differently on each platform: load the
// module, and stand between the module's message boxes and the user.
#pragma once

#include "platform/win32.h"

#include <string>

// The module built beside the running program.
std::string DefaultModulePath();

// Loads the module; null on failure, with the reason in error.
HINSTANCE LoadModule(const std::string& path, std::string& error);
void* ModuleEntry(HINSTANCE module, const char* name);
void UnloadModule(HINSTANCE module);

// The stand-in shell's own instance handle, for its main window.
HINSTANCE ShellInstance();

// From now on every message box the module shows is recorded and, when
// answers are scripted, answered without the user.
void InterceptMessageBoxes();
