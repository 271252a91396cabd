// Prints the full name of a file or folder in its short (8.3) form, for the
// end-to-end tests that reach a file by it. The name is read from the
// wide command line, so that it may hold characters outside the ANSI code
// page; the short name never does.
#include <windows.h>

#include <cstdio>
#include <string>

int main()
{
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (arguments == nullptr || count != 2) {
        std::fprintf(stderr, "usage: short_name NAME\n");
        return 2;
    }
    wchar_t full[MAX_PATH];
    const DWORD fullLength = GetFullPathNameW(arguments[1], MAX_PATH, full, nullptr);
    if (fullLength == 0 || fullLength >= MAX_PATH) {
        std::fprintf(stderr, "short_name: no full name (error %lu)\n", GetLastError());
        return 1;
    }
    const DWORD length = GetShortPathNameW(full, nullptr, 0);
    std::wstring name(length, L'\0');
    if (length == 0 || GetShortPathNameW(full, &name[0], length) + 1 != length) {
        std::fprintf(stderr, "short_name: the system gives no short name (error %lu)\n", GetLastError());
        return 1;
    }
    name.pop_back();
    std::string shown(name.size(), '\0');
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name[i] > 0x7F) {
            std::fprintf(stderr, "short_name: the short name is not ASCII\n");
            return 1;
        }
        shown[i] = static_cast<char>(name[i]);
    }
    std::printf("%s\n", shown.c_str());
    return 0;
}
