// Another program as a Windows user has one: it opens a file for appending
// with full sharing, as a logger does, and adds "holder N" lines to it a
// pause apart while it keeps the file open; for the end-to-end tests
// under wine. It makes NAME.ready once it holds the file.
//
//   hold_append NAME COUNT PAUSE_MS
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: hold_append NAME COUNT PAUSE_MS\n");
        return 2;
    }
    const std::string name = argv[1];
    const int count = std::atoi(argv[2]);
    const DWORD pause = static_cast<DWORD>(std::atoi(argv[3]));
    HANDLE file = CreateFileA(name.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        std::fprintf(stderr, "hold_append: cannot open %s (error %lu)\n", name.c_str(), GetLastError());
        return 1;
    }
    HANDLE ready = CreateFileA((name + ".ready").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    CloseHandle(ready);
    for (int i = 0; i < count; ++i) {
        Sleep(pause);
        const std::string line = "holder " + std::to_string(i) + "\r\n";
        DWORD written = 0;
        if (!WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr) ||
            written != line.size()) {
            std::fprintf(stderr, "hold_append: write %d failed (error %lu)\n", i, GetLastError());
            return 1;
        }
    }
    CloseHandle(file);
    return 0;
}
