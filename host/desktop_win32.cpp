#include "host/boxes.h"
#include "host/desktop.h"

#include <string>

std::string DefaultModulePath()
{
    char self[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, self, sizeof self);
    std::string path(self, length);
    const std::size_t slash = path.find_last_of("\\/");
    return (slash == std::string::npos ? std::string(".") : path.substr(0, slash)) + "\\Galdric.dll";
}

HINSTANCE LoadModule(const std::string& path, std::string& error)
{
    HMODULE module = LoadLibraryA(path.c_str());
    if (module == nullptr) {
        error = "LoadLibrary failed with error " + std::to_string(GetLastError());
    }
    return module;
}

void* ModuleEntry(HINSTANCE module, const char* name)
{
    return reinterpret_cast<void*>(GetProcAddress(module, name));
}

void UnloadModule(HINSTANCE module)
{
    FreeLibrary(module);
}

HINSTANCE ShellInstance()
{
    return GetModuleHandleA(nullptr);
}

namespace {

constexpr int MESSAGE_BOX_TEXT_ID = 0xFFFF;

HHOOK hook = nullptr;
WNDPROC originalBoxProc = nullptr;
BoxRequest shownBox;

std::string WindowText(HWND window)
{
    const int length = GetWindowTextLengthA(window);
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    text.resize(static_cast<std::size_t>(GetWindowTextA(window, &text[0], length + 1)));
    return text;
}

// A box the user answers himself: note the button when it is pressed.
LRESULT CALLBACK InteractiveBoxProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_COMMAND) {
        switch (LOWORD(wParam)) {
        case IDYES: RecordAnswer(shownBox, BoxAnswer::Yes); break;
        case IDNO: RecordAnswer(shownBox, BoxAnswer::No); break;
        case IDOK: RecordAnswer(shownBox, BoxAnswer::Ok); break;
        default: break;
        }
    }
    return CallWindowProcA(originalBoxProc, box, message, wParam, lParam);
}

LRESULT CALLBACK BoxHook(int code, WPARAM wParam, LPARAM lParam)
{
    HWND box = reinterpret_cast<HWND>(wParam);
    char className[16] = "";
    if (code == HCBT_ACTIVATE && GetClassNameA(box, className, sizeof className) > 0 &&
        std::string(className) == "#32770" && GetDlgItem(box, MESSAGE_BOX_TEXT_ID) != nullptr) {
        shownBox = BoxRequest{WindowText(box), WindowText(GetDlgItem(box, MESSAGE_BOX_TEXT_ID)),
                              GetDlgItem(box, IDYES) != nullptr};
        PrintBox(shownBox);
        if (BoxesAreInteractive()) {
            originalBoxProc = reinterpret_cast<WNDPROC>(
                SetWindowLongPtrA(box, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(InteractiveBoxProc)));
        } else {
            const BoxAnswer answer = NextScriptedAnswer(shownBox);
            RecordAnswer(shownBox, answer);
            // A question nobody can answer ends as a box that could not be
            // shown, which makes MessageBoxA return 0.
            const int button = answer == BoxAnswer::Yes ? IDYES
                               : answer == BoxAnswer::No ? IDNO
                               : answer == BoxAnswer::Ok ? IDOK
                                                         : 0;
            if (button == 0) {
                EndDialog(box, 0);
            } else {
                PostMessageA(box, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED),
                             reinterpret_cast<LPARAM>(GetDlgItem(box, button)));
            }
        }
    }
    return CallNextHookEx(hook, code, wParam, lParam);
}

} // namespace

void InterceptMessageBoxes()
{
    hook = SetWindowsHookExA(WH_CBT, BoxHook, nullptr, GetCurrentThreadId());
}
