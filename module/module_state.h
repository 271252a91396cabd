#pragma once

#include "platform/windows_api.h"

// The only state the module keeps between bang commands.
struct ModuleState {
    HWND messageWindow;
    bool confirmation;
    bool debug;
    bool noEscape;
};

extern ModuleState moduleState;
