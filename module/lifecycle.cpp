#include "commands/commands.h"
#include "module/entry.h"
#include "module/module_state.h"
#include "module/shell_dialogs.h"

#include "galdric_version.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr char CLASS_NAME[] = "GaldricMessageHandler";
constexpr char MODULE_NAME[] = "Galdric";
constexpr char REVISION[] = GALDRIC_REVISION;

// The host keeps the address of this list for as long as the window is
// registered with it, so it lives in static storage.
UINT messageList[] = {LM_GETREVID, 0};

EditSettings CurrentSettings()
{
    return EditSettings{moduleState.confirmation, moduleState.debug, moduleState.noEscape};
}

// A bang handler runs on the shell's own thread: anything thrown out of it
// would end the whole shell. The commands handle their own failures; this
// catches what is left, such as a shortage of memory while cutting the
// arguments, and says so if it still can.
template <typename Body>
void Guarded(Body body) noexcept
{
    MessageBoxDialogs dialogs;
    try {
        body(CurrentSettings(), dialogs);
    } catch (...) {
        try {
            dialogs.Warn("The command was stopped: there is not enough memory.");
        } catch (...) {
        }
    }
}

void GALDRIC_CDECL ToggleNoEscape(HWND, LPCSTR)
{
    moduleState.noEscape = !moduleState.noEscape;
}

using PatternCommand = void (*)(const char* args, bool pairFlag, EditSettings settings, Dialogs& dialogs);

// The handler of one command of a pair, which differ by one fixed flag.
template <PatternCommand command, bool pairFlag>
void GALDRIC_CDECL PatternBang(HWND, LPCSTR args)
{
    Guarded([args](EditSettings settings, Dialogs& dialogs) { command(args, pairFlag, settings, dialogs); });
}

void GALDRIC_CDECL AppendBang(HWND, LPCSTR args)
{
    Guarded([args](EditSettings, Dialogs& dialogs) { AppendLine(args, dialogs); });
}

void GALDRIC_CDECL SaveVariableBang(HWND, LPCSTR args)
{
    Guarded([args](EditSettings settings, Dialogs& dialogs) {
        HostVariables variables;
        SaveVariable(args, settings, dialogs, variables);
    });
}

struct BangEntry {
    const char* name;
    BangHandler handler;
};

// Registered and removed in this order.
const BangEntry bangTable[] = {
    {"!GaldAppend", AppendBang},
    {"!GaldInsertAfter", PatternBang<InsertLine, true>},
    {"!GaldInsertBefore", PatternBang<InsertLine, false>},
    {"!GaldDelete", PatternBang<DeleteLines, true>},
    {"!GaldDeleteAll", PatternBang<DeleteLines, false>},
    {"!GaldReplace", PatternBang<ReplaceLines, true>},
    {"!GaldReplaceAll", PatternBang<ReplaceLines, false>},
    {"!GaldSaveEvar", SaveVariableBang},
    {"!GaldToggleNoEscape", ToggleNoEscape},
};

LRESULT CALLBACK MessageHandlerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != LM_GETREVID) {
        return DefWindowProcA(window, message, wParam, lParam);
    }
    char* buffer = reinterpret_cast<char*>(lParam);
    if (buffer == nullptr) {
        return 0;
    }
    std::snprintf(buffer, REVISION_BUFFER_SIZE, "%s.dll: %s", MODULE_NAME, REVISION);
    const void* end = std::memchr(buffer, '\0', REVISION_BUFFER_SIZE);
    return end != nullptr ? static_cast<const char*>(end) - buffer : 0;
}

void SendToShell(UINT message)
{
    SendMessageA(GetLitestepWnd(), message, reinterpret_cast<WPARAM>(moduleState.messageWindow),
                 reinterpret_cast<LPARAM>(messageList));
}

} // namespace

int GALDRIC_CDECL initModuleEx(HWND, HINSTANCE instance, LPCSTR)
{
    // Nothing may escape to the shell: a failure to start is told to it
    // the way it expects, by the result.
    try {
        WNDCLASSEXA windowClass{};
        // The system checks this size against the layout of its own build:
        // 48 bytes in a 32-bit process, more in a 64-bit one.
        windowClass.cbSize = sizeof(WNDCLASSEXA);
        windowClass.style = CS_GLOBALCLASS;
        windowClass.lpfnWndProc = MessageHandlerProc;
        windowClass.hInstance = instance;
        windowClass.lpszClassName = CLASS_NAME;
        RegisterClassExA(&windowClass);

        moduleState.messageWindow = CreateWindowExA(WS_EX_TOOLWINDOW, CLASS_NAME, nullptr, WS_POPUP, 0, 0, 0, 0,
                                                    nullptr, nullptr, instance, nullptr);
        if (moduleState.messageWindow == nullptr) {
            return 1;
        }
        SendToShell(LM_REGISTERMESSAGE);
        for (const BangEntry& bang : bangTable) {
            AddBangCommand(bang.name, bang.handler);
        }
        return 0;
    } catch (...) {
        return 1;
    }
}

int GALDRIC_CDECL quitModule(HINSTANCE instance)
{
    try {
        for (const BangEntry& bang : bangTable) {
            RemoveBangCommand(bang.name);
        }
        SendToShell(LM_UNREGISTERMESSAGE);
        DestroyWindow(moduleState.messageWindow);
        return UnregisterClassA(CLASS_NAME, instance);
    } catch (...) {
        return 0;
    }
}
