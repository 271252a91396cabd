// The stand-in shell's host library: settings, bang commands, variable
// expansion and the main window that takes the modules' message requests.
#define GALDRIC_BUILDING_LSAPI
#include "host/lsapi_host.h"
#include "host/shell_text.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

// Orders names by their lower-cased bytes, so "!Foo" and "!foo" are one key in the maps below.
// Storing under a second spelling replaces the value but keeps the spelling first stored.
struct CaseInsensitiveLess {
    bool operator()(const std::string& a, const std::string& b) const
    {
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
            // The casts matter where char is signed: tolower is undefined for negative values
            // other than EOF.
            return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
        });
    }
};

bool EqualsIgnoringCase(const std::string& a, const char* b)
{
    // Neither string ordering before the other means they are equal under the maps' own rule.
    return !CaseInsensitiveLess{}(a, b) && !CaseInsensitiveLess{}(b, a);
}

constexpr char SHELL_CLASS[] = "GaldricStandInShell";

std::map<std::string, std::string, CaseInsensitiveLess> settings;
std::map<std::string, BangHandler, CaseInsensitiveLess> bangs;
// Kept in order of registration and without a check for duplicates, so a window that registers
// twice is listed twice.
std::vector<HWND> messageWindows;
std::vector<std::string> calls;
HWND shellWindow = nullptr;
HINSTANCE shellInstance = nullptr;

void Record(std::string call)
{
    calls.push_back(std::move(call));
}

LRESULT CALLBACK ShellWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    HWND sender = reinterpret_cast<HWND>(wParam);
    if (message == LM_REGISTERMESSAGE) {
        Record("SendMessage 9263");
        messageWindows.push_back(sender);
        return TRUE;
    }
    if (message == LM_UNREGISTERMESSAGE) {
        Record("SendMessage 9264");
        // Drops every entry for the sender, however often it registered; for an unknown window the
        // list stays as it is and the answer is still TRUE.
        messageWindows.erase(std::remove(messageWindows.begin(), messageWindows.end(), sender),
                             messageWindows.end());
        return TRUE;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// A setting, else the environment variable of that name.
bool LookUp(const std::string& name, std::string& value)
{
    // Uses find because operator[] would create an empty setting for each unknown name. A setting
    // defined as empty still hides an environment variable of the same name.
    const auto setting = settings.find(name);
    if (setting != settings.end()) {
        value = setting->second;
        return true;
    }
    if (const char* variable = std::getenv(name.c_str())) {
        value = variable;
        return true;
    }
    return false;
}

// Copies text into dest, cut to size bytes with its NUL; the length of
// the whole text.
int CopyOut(const std::string& text, LPSTR dest, int size)
{
    if (dest != nullptr && size > 0) {
        // One byte is kept for the NUL: "hello" with size 4 writes "hel" and returns 5, so a
        // result of size or more tells the caller that the text was cut.
        const std::size_t length = std::min<std::size_t>(text.size(), static_cast<std::size_t>(size) - 1);
        std::memcpy(dest, text.data(), length);
        dest[length] = '\0';
    }
    return static_cast<int>(text.size());
}

} // namespace

extern "C" {

BOOL GALDRIC_CDECL GetRCBoolDef(LPCSTR key, BOOL defaultValue)
{
    // Logged before the null check, so a refused call shows up too; null is swapped for "" because
    // a std::string must not be built from it.
    Record(std::string("GetRCBoolDef ") + (key != nullptr ? key : ""));
    if (key == nullptr) {
        return defaultValue;
    }
    auto setting = settings.find(key);
    if (setting == settings.end()) {
        return defaultValue;
    }
    // Just these four words, in any case, switch a setting off; an empty value or "2" counts as
    // on. The environment is not consulted here, unlike in LookUp.
    for (const char* off : {"false", "off", "no", "0"}) {
        if (EqualsIgnoringCase(setting->second, off)) {
            return FALSE;
        }
    }
    return TRUE;
}

BOOL GALDRIC_CDECL AddBangCommand(LPCSTR name, BangHandler handler)
{
    Record(std::string("AddBangCommand ") + (name != nullptr ? name : ""));
    if (name == nullptr || handler == nullptr) {
        return FALSE;
    }
    // Registering a name again replaces its handler.
    bangs[name] = handler;
    return TRUE;
}

BOOL GALDRIC_CDECL RemoveBangCommand(LPCSTR name)
{
    Record(std::string("RemoveBangCommand ") + (name != nullptr ? name : ""));
    return name != nullptr && bangs.erase(name) > 0;
}

HWND GALDRIC_CDECL GetLitestepWnd(void)
{
    // Null until HostOpenShell succeeds and again after HostCloseShell. This call leaves no line
    // in the log.
    return shellWindow;
}

void GALDRIC_CDECL VarExpansion(LPSTR dest, LPCSTR text)
{
    Record("VarExpansion");
    // The caller's buffer must hold VAR_EXPANSION_SIZE bytes, since no size is passed in; a longer
    // expansion is cut to fit.
    CopyOut(ExpandVariables(text != nullptr ? text : "", LookUp).text, dest, VAR_EXPANSION_SIZE);
}

int GALDRIC_CDECL HostLookUpVariable(LPCSTR name, LPSTR dest, int size)
{
    std::string value;
    // A variable defined as empty gives 0, which keeps it distinct from the -1 of an undefined
    // one.
    return name != nullptr && LookUp(name, value) ? CopyOut(value, dest, size) : -1;
}

void GALDRIC_CDECL HostSetSetting(LPCSTR name, LPCSTR value)
{
    if (name != nullptr) {
        settings[name] = value != nullptr ? value : "";
    }
}

BOOL GALDRIC_CDECL HostLoadRcFile(LPCSTR path)
{
    // Binary mode keeps CRLF line ends as they are, so the loop below takes off the CR itself.
    std::ifstream file(path != nullptr ? path : "", std::ios::binary);
    if (!file) {
        return FALSE;
    }
    std::string line;
    while (std::getline(file, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        std::string name;
        std::string value;
        if (ReadDefinition(line, name, value)) {
            // Adds to the settings already held, the last definition of a name winning. Values are
            // stored unexpanded; "$name$" inside them is resolved only when VarExpansion runs.
            settings[name] = value;
        }
    }
    return TRUE;
}

BOOL GALDRIC_CDECL HostOpenShell(HINSTANCE instance)
{
    WNDCLASSEXA windowClass{};
    windowClass.cbSize = sizeof(WNDCLASSEXA);
    windowClass.lpfnWndProc = ShellWindowProc;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = SHELL_CLASS;
    RegisterClassExA(&windowClass);
    // Kept because HostCloseShell must unregister the class with the same instance.
    shellInstance = instance;
    shellWindow = CreateWindowExA(WS_EX_TOOLWINDOW, SHELL_CLASS, "Galdric stand-in shell", WS_POPUP, 0, 0,
                                  0, 0, nullptr, nullptr, instance, nullptr);
    return shellWindow != nullptr;
}

void GALDRIC_CDECL HostCloseShell(void)
{
    if (shellWindow != nullptr) {
        // The window has to go first, as a class cannot be unregistered while a window of it
        // exists.
        DestroyWindow(shellWindow);
        shellWindow = nullptr;
    }
    UnregisterClassA(SHELL_CLASS, shellInstance);
}

BOOL GALDRIC_CDECL HostFireBang(LPCSTR name, LPCSTR args)
{
    auto bang = bangs.find(name != nullptr ? name : "");
    if (bang == bangs.end()) {
        return FALSE;
    }
    // Runs the handler directly, so this returns only once it is done. The arguments go through
    // unexpanded, and null arrives as "".
    bang->second(shellWindow, args != nullptr ? args : "");
    return TRUE;
}

int GALDRIC_CDECL HostMessageWindowCount(void)
{
    return static_cast<int>(messageWindows.size());
}

HWND GALDRIC_CDECL HostMessageWindow(int index)
{
    return index >= 0 && index < HostMessageWindowCount() ? messageWindows[index] : nullptr;
}

int GALDRIC_CDECL HostCallCount(void)
{
    return static_cast<int>(calls.size());
}

LPCSTR GALDRIC_CDECL HostCall(int index)
{
    // The pointer belongs to the log's own string: a further recorded call may move it and
    // HostClearCalls frees it, so copy the text before either.
    return index >= 0 && index < HostCallCount() ? calls[index].c_str() : nullptr;
}

void GALDRIC_CDECL HostClearCalls(void)
{
    // Empties only the log, so indexes start again at 0; settings, bangs and message windows stay.
    calls.clear();
}

} // extern "C"
