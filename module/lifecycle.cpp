// The module's entries: initModuleEx registers the bangs and the message window, quitModule undoes it.
#include "commands/command_table.h"
#include "module/entry.h"
#include "module/module_state.h"
#include "module/shell_dialogs.h"

#include "galdric_version.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <utility>

namespace {

constexpr char CLASS_NAME[] = "GaldricMessageHandler";
constexpr char MODULE_NAME[] = "Galdric";
constexpr char REVISION[] = GALDRIC_REVISION;

// The host keeps the address of this list for as long as the window is
// registered with it, so it lives in static storage.
UINT messageList[] = {LM_GETREVID, 0};

// A bang handler runs on the shell's own thread: anything thrown out of it
// would end the whole shell. The commands handle their own failures; this
// catches what is left, such as a shortage of memory while cutting the
// arguments, and says so if it still can.
void RunGuarded(const CommandRow& row, LPCSTR args) noexcept
{
    MessageBoxDialogs dialogs;
    try {
        HostVariables variables;
        EditSettings settings{moduleState.confirmation, moduleState.debug, moduleState.noEscape};
        const bool noEscapeBefore = settings.noEscape;
        CommandContext context{settings, dialogs, variables};
        row.handler(row, args, context);
        // Only the toggle changes a setting. A bang waiting in a box lets
        // the shell fire others meanwhile, so one that changed nothing
        // must not write back the flag it began with.
        if (settings.noEscape != noEscapeBefore) {
            moduleState.noEscape = settings.noEscape;
        }
    } catch (...) {
        try {
            dialogs.Warn("The command was stopped: there is not enough memory.");
        } catch (...) {
        }
    }
}

// The shell calls a handler with no context of its own, so each row of the
// table gets a handler of its own that knows the row.
template <std::size_t index>
void GALDRIC_CDECL TableBang(HWND, LPCSTR args)
{
    RunGuarded(COMMAND_TABLE[index], args);
}

template <std::size_t... index>
constexpr std::array<BangHandler, sizeof...(index)> TableHandlers(std::index_sequence<index...>)
{
    return {TableBang<index>...};
}

constexpr auto bangHandlers = TableHandlers(std::make_index_sequence<std::size(COMMAND_TABLE)>());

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
        for (std::size_t i = 0; i < bangHandlers.size(); ++i) {
            AddBangCommand(COMMAND_TABLE[i].name, bangHandlers[i]);
        }
        return 0;
    } catch (...) {
        return 1;
    }
}

int GALDRIC_CDECL quitModule(HINSTANCE instance)
{
    try {
        for (const CommandRow& row : COMMAND_TABLE) {
            RemoveBangCommand(row.name);
        }
        SendToShell(LM_UNREGISTERMESSAGE);
        DestroyWindow(moduleState.messageWindow);
        return UnregisterClassA(CLASS_NAME, instance);
    } catch (...) {
        return 0;
    }
}
