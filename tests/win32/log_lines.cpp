// Another program as a Windows user has one: a logger that opens a file
// for appending (creating it when missing), adds one "writer N" line and
// closes it again, a pause apart, until STOP exists; then writes the number
// of lines it added to WRITTEN. It logs its next line at once when it
// finds the name missing, as a logger whose line falls into that moment
// would. A line the system refuses for the moment (the file held without
// sharing) is tried again, as a logger would. For the end-to-end tests
// under wine; it makes NAME.ready once it has begun.
//
//   log_lines NAME PAUSE_MS STOP WRITTEN
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

bool Exists(const std::string& name)
{
    return GetFileAttributesA(name.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Adds line to the end of the file as the C library's "a" mode does.
bool AppendLine(const std::string& name, const std::string& line)
{
    constexpr int TRIES = 2000;
    for (int tries = 0; tries < TRIES; ++tries) {
        if (std::FILE* file = std::fopen(name.c_str(), "ab")) {
            const bool written = std::fwrite(line.data(), 1, line.size(), file) == line.size();
            return std::fclose(file) == 0 && written;
        }
        Sleep(1);
    }
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: log_lines NAME PAUSE_MS STOP WRITTEN\n");
        return 2;
    }
    const std::string name = argv[1];
    const DWORD pause = static_cast<DWORD>(std::atoi(argv[2]));
    int written = 0;
    for (; !Exists(argv[3]); ++written) {
        if (!AppendLine(name, "writer " + std::to_string(written) + "\r\n")) {
            std::fprintf(stderr, "log_lines: line %d not added (error %lu)\n", written, GetLastError());
            return 1;
        }
        if (written == 0) {
            CloseHandle(CreateFileA((name + ".ready").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
        }
        const ULONGLONG next = GetTickCount64() + pause;
        while (GetTickCount64() < next && Exists(name)) {
            SwitchToThread();
        }
    }
    std::FILE* count = std::fopen(argv[4], "wb");
    if (count == nullptr || std::fprintf(count, "%d", written) < 0 || std::fclose(count) != 0) {
        return 1;
    }
    return 0;
}
