#include "commands/commands.h"
#include "module/entry.h"
#include "module/module_state.h"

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

void GALDRIC_CDECL ToggleNoEscape(HWND, LPCSTR)
{
    moduleState.noEscape = !moduleState.noEscape;
}

struct BangEntry {
    const char* name;
    BangHandler handler;
};

// Registered and removed in this order.
const BangEntry bangTable[] = {
    {"!GaldAppend", AppendLine},
    {"!GaldInsertAfter", [](HWND, LPCSTR args) { InsertLine(args, true); }},
    {"!GaldInsertBefore", [](HWND, LPCSTR args) { InsertLine(args, false); }},
    {"!GaldDelete", [](HWND, LPCSTR args) { DeleteLines(args, true); }},
    {"!GaldDeleteAll", [](HWND, LPCSTR args) { DeleteLines(args, false); }},
    {"!GaldReplace", [](HWND, LPCSTR args) { ReplaceLines(args, true); }},
    {"!GaldReplaceAll", [](HWND, LPCSTR args) { ReplaceLines(args, false); }},
    {"!GaldSaveEvar", SaveVariable},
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
    WNDCLASSEXA windowClass{};
    // The system checks this size against the layout of its own build:
    // 48 bytes in a 32-bit process, more in a 64-bit one.
    windowClass.cbSize = sizeof(WNDCLASSEXA);
    windowClass.style = CS_GLOBALCLASS;
    windowClass.lpfnWndProc = MessageHandlerProc;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = CLASS_NAME;
    RegisterClassExA(&windowClass);

    moduleState.messageWindow = CreateWindowExA(WS_EX_TOOLWINDOW, CLASS_NAME, nullptr, WS_POPUP, 0, 0,
                                                0, 0, nullptr, nullptr, instance, nullptr);
    if (moduleState.messageWindow == nullptr) {
        return 1;
    }
    SendToShell(LM_REGISTERMESSAGE);
    for (const BangEntry& bang : bangTable) {
        AddBangCommand(bang.name, bang.handler);
    }
    return 0;
}

int GALDRIC_CDECL quitModule(HINSTANCE instance)
{
    for (const BangEntry& bang : bangTable) {
        RemoveBangCommand(bang.name);
    }
    SendToShell(LM_UNREGISTERMESSAGE);
    DestroyWindow(moduleState.messageWindow);
    return UnregisterClassA(CLASS_NAME, instance);
}
