#pragma once

#include "platform/win32.h"

// The only state the module keeps between bang commands.
struct ModuleState {
    HWND messageWindow;
    bool confirmation;
    bool debug;
    bool noEscape;
};

extern ModuleState moduleState;
