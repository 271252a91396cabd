// The stand-in shell's desktop on Windows: loading the module, scratch folders, files, real boxes.
#include "host/boxes.h"
#include "host/desktop.h"

#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <string>

// Carries out the desktop functions with the Windows API, leaving message boxes real but watched.
// InterceptMessageBoxes hooks the calling thread, so it must run on the thread that shows the
// boxes. BoxHook then catches a box as it is activated, describes it in shownBox and prints it;
// after that either InteractiveBoxProc records the button the user presses, or the hook presses
// the scripted one. The hook, the replaced window procedure and shownBox are globals, with room
// for one box at a time.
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

std::string MakeScratchFolder()
{
    char temp[MAX_PATH + 1];
    const DWORD length = GetTempPathA(sizeof temp, temp);
    // A length above MAX_PATH is the size the buffer would have needed; temp then holds no path.
    if (length == 0 || length > MAX_PATH) {
        return "";
    }
    const std::string base = std::string(temp, length) + "galdric-dry-run-" + std::to_string(GetCurrentProcessId());
    // The process id keeps running processes apart, and the counter passes over folders left under
    // the same id. Any error but an existing name would come back at the next attempt, so it ends
    // the loop.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string folder = base + "-" + std::to_string(attempt);
        if (CreateDirectoryA(folder.c_str(), nullptr)) {
            return folder + "\\";
        }
        if (GetLastError() != ERROR_ALREADY_EXISTS) {
            break;
        }
    }
    return "";
}

void RemoveScratchFolder(const std::string& folder)
{
    WIN32_FIND_DATAA entry;
    // The folder must end with its separator, or the pattern would match its siblings by prefix.
    HANDLE find = FindFirstFileA((folder + "*").c_str(), &entry);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const std::string name = entry.cFileName;
            const std::string path = folder + name;
            // Following "." would recurse into this same folder without end, and ".." would delete
            // from its parent. In a do loop, continue still runs FindNextFileA.
            if (name == "." || name == "..") {
                continue;
            }
            if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
                RemoveScratchFolder(path + "\\");
            } else {
                // DeleteFileA refuses a read-only file, so the attribute is cleared first.
                SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
                DeleteFileA(path.c_str());
            }
        } while (FindNextFileA(find, &entry));
        FindClose(find);
    }
    // Works only on an empty folder, hence after the loop and after the search handle is closed.
    RemoveDirectoryA(folder.c_str());
}

PathState StateOf(const std::string& name)
{
    if (name.empty()) {
        return PathState::Unusable;
    }
    const DWORD attributes = GetFileAttributesA(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        // A missing folder on the way gives ERROR_PATH_NOT_FOUND instead.
        return GetLastError() == ERROR_FILE_NOT_FOUND ? PathState::Missing : PathState::Unusable;
    }
    std::FILE* file = (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0 ? std::fopen(name.c_str(), "rb") : nullptr;
    if (file == nullptr) {
        return PathState::Unusable;
    }
    std::fclose(file);
    return PathState::Readable;
}

std::string AbsolutePath(const std::string& name)
{
    char full[MAX_PATH];
    const DWORD length = GetFullPathNameA(name.c_str(), sizeof full, full, nullptr);
    // When the buffer is too small the call returns the size needed, and the name is given back as
    // it came. The file need not exist.
    return length > 0 && length < sizeof full ? std::string(full, length) : name;
}

std::string FileIdentity(const std::string& name)
{
    std::string identity = AbsolutePath(name);
    // File names are compared without regard to letter case.
    for (char& c : identity) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return identity;
}

void WriteStandardOutput(const std::string& bytes)
{
    // In text mode each LF would gain a CR, and a file's own CRs could no
    // longer be told from those.
    std::fflush(stdout);
    const int mode = _setmode(_fileno(stdout), _O_BINARY);
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    // The bytes must leave the buffer while the mode is still binary; a flush after the mode is
    // restored would translate them.
    std::fflush(stdout);
    _setmode(_fileno(stdout), mode);
}

namespace {

constexpr int MESSAGE_BOX_TEXT_ID = 0xFFFF;

HHOOK hook = nullptr;
WNDPROC originalBoxProc = nullptr;
// Filled by BoxHook and kept for InteractiveBoxProc, whose parameters carry nothing about the
// request.
BoxRequest shownBox;

std::string WindowText(HWND window)
{
    const int length = GetWindowTextLengthA(window);
    // The extra character makes room for the terminator; the resize then cuts the text to what was
    // copied.
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    text.resize(static_cast<std::size_t>(GetWindowTextA(window, &text[0], length + 1)));
    return text;
}

// A box the user answers himself: note the button when it is pressed.
LRESULT CALLBACK InteractiveBoxProc(HWND box, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_COMMAND) {
        switch (LOWORD(wParam)) {
        case IDYES:
        case IDNO:
        // Recorded before the message is passed on, as the box's own procedure closes it in
        // response.
        case IDOK: RecordAnswer(shownBox, LOWORD(wParam)); break;
        default: break;
        }
    }
    return CallWindowProcA(originalBoxProc, box, message, wParam, lParam);
}

LRESULT CALLBACK BoxHook(int code, WPARAM wParam, LPARAM lParam)
{
    HWND box = reinterpret_cast<HWND>(wParam);
    char className[16] = "";
    // By activation the box has its text and buttons, so they can be read. "#32770" is the class
    // of dialogs in general; the text control narrows it to message boxes.
    if (code == HCBT_ACTIVATE && GetClassNameA(box, className, sizeof className) > 0 &&
        std::string(className) == "#32770" && GetDlgItem(box, MESSAGE_BOX_TEXT_ID) != nullptr) {
        HWND textControl = GetDlgItem(box, MESSAGE_BOX_TEXT_ID);
        const std::string text = WindowText(textControl);
        // A Yes button marks the box as a question.
        shownBox = BoxRequest{WindowText(box), TextAsShown(text), GetDlgItem(box, IDYES) != nullptr};
        if (shownBox.text != text) {
            SetWindowTextA(textControl, shownBox.text.c_str());
        }
        PrintBox(shownBox);
        if (BoxesAreInteractive()) {
            originalBoxProc = reinterpret_cast<WNDPROC>(
                SetWindowLongPtrA(box, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(InteractiveBoxProc)));
        } else {
            const int button = NextScriptedAnswer(shownBox);
            RecordAnswer(shownBox, button);
            // A question nobody can answer ends as a box that could not be
            // shown, which makes MessageBoxA return 0.
            if (button == 0) {
                EndDialog(box, 0);
            } else {
                // Posted, not sent, so that the box handles the press in its own message loop once
                // this hook has returned. The message looks like a real click on the button.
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
