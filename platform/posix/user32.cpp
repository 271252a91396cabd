// A single-threaded stand-in for the few window operations of the Windows
// user interface that the module and the stand-in shell rely on: classes
// by name, windows bound to a class's procedure, synchronous messages.
#include "platform/windows_api.h"

#include <cstdlib>
#include <list>
#include <map>
#include <string>
#include <strings.h>

namespace {

struct CaseInsensitiveLess {
    bool operator()(const std::string& a, const std::string& b) const
    {
        return strcasecmp(a.c_str(), b.c_str()) < 0;
    }
};

struct WindowClass {
    WNDPROC procedure;
    HINSTANCE instance;
    int windows;
};

struct Window {
    std::map<std::string, WindowClass, CaseInsensitiveLess>::iterator windowClass;
};

std::map<std::string, WindowClass, CaseInsensitiveLess> classes;
std::list<Window> windows;
ATOM nextAtom = 0xC000;
MessageBoxPresenter presenter = nullptr;
UINT ansiCodePage = CP_UTF8;

Window* FindWindowRecord(HWND handle)
{
    for (Window& window : windows) {
        if (reinterpret_cast<HWND>(&window) == handle) {
            return &window;
        }
    }
    return nullptr;
}

} // namespace

ATOM RegisterClassExA(const WNDCLASSEXA* windowClass)
{
    // The record's size is how the system tells which layout the caller
    // compiled against; anything else is refused, as on Windows.
    if (windowClass == nullptr || windowClass->cbSize != sizeof(WNDCLASSEXA) ||
        windowClass->lpszClassName == nullptr || windowClass->lpfnWndProc == nullptr) {
        return 0;
    }
    auto [entry, inserted] = classes.try_emplace(
        windowClass->lpszClassName, WindowClass{windowClass->lpfnWndProc, windowClass->hInstance, 0});
    (void)entry;
    return inserted ? nextAtom++ : 0;
}

BOOL UnregisterClassA(LPCSTR className, HINSTANCE instance)
{
    if (className == nullptr) {
        return FALSE;
    }
    auto entry = classes.find(className);
    if (entry == classes.end() || entry->second.instance != instance || entry->second.windows > 0) {
        return FALSE;
    }
    classes.erase(entry);
    return TRUE;
}

HWND CreateWindowExA(DWORD, LPCSTR className, LPCSTR, DWORD, int, int, int, int, HWND, HMENU,
                     HINSTANCE, LPVOID)
{
    // Plays a session without a desktop, where no window can be created.
    if (std::getenv("GALDRIC_NO_DESKTOP") != nullptr || className == nullptr) {
        return nullptr;
    }
    auto entry = classes.find(className);
    if (entry == classes.end()) {
        return nullptr;
    }
    ++entry->second.windows;
    windows.push_back(Window{entry});
    return reinterpret_cast<HWND>(&windows.back());
}

BOOL DestroyWindow(HWND handle)
{
    for (auto window = windows.begin(); window != windows.end(); ++window) {
        if (reinterpret_cast<HWND>(&*window) == handle) {
            --window->windowClass->second.windows;
            windows.erase(window);
            return TRUE;
        }
    }
    return FALSE;
}

LRESULT SendMessageA(HWND handle, UINT message, WPARAM wParam, LPARAM lParam)
{
    Window* window = FindWindowRecord(handle);
    if (window == nullptr) {
        return 0;
    }
    return window->windowClass->second.procedure(handle, message, wParam, lParam);
}

LRESULT DefWindowProcA(HWND, UINT, WPARAM, LPARAM)
{
    return 0;
}

int MessageBoxA(HWND, LPCSTR text, LPCSTR caption, UINT type)
{
    if (presenter == nullptr) {
        return 0;
    }
    return presenter(text != nullptr ? text : "", caption != nullptr ? caption : "Error", type);
}

void SetMessageBoxPresenter(MessageBoxPresenter newPresenter)
{
    presenter = newPresenter;
}

UINT GetACP()
{
    return ansiCodePage;
}

void SetAnsiCodePage(UINT codePage)
{
    ansiCodePage = codePage;
}
