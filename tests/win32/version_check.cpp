// Reads the version resource of a DLL the way Windows' file properties do
// and checks that it names the project's version, in the numbers that
// Windows compares when it replaces a file and in the texts that the
// Properties dialog shows, and the licence's copyright line.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string Quad(DWORD high, DWORD low)
{
    return std::to_string(HIWORD(high)) + "." + std::to_string(LOWORD(high)) + "." + std::to_string(HIWORD(low)) +
           "." + std::to_string(LOWORD(low));
}

// A text of the resource's string table, or "(none)" when it lacks it.
std::string Text(std::vector<char>& info, const char* name)
{
    char* value = nullptr;
    UINT length = 0;
    const std::string path = std::string("\\StringFileInfo\\040904B0\\") + name;
    if (!VerQueryValueA(info.data(), path.c_str(), reinterpret_cast<void**>(&value), &length) || value == nullptr) {
        return "(none)";
    }
    return std::string(value);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: version_check DLL  (expects version %s, %s)\n", GALDRIC_EXPECTED_VERSION,
                     GALDRIC_EXPECTED_COPYRIGHT);
        return 2;
    }
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeA(argv[1], &handle);
    std::vector<char> info(size);
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (size == 0 || !GetFileVersionInfoA(argv[1], 0, size, info.data()) ||
        !VerQueryValueA(info.data(), "\\", reinterpret_cast<void**>(&fixed), &length) || fixed == nullptr) {
        std::fprintf(stderr, "%s: no version resource\n", argv[1]);
        return 1;
    }
    const std::string versions[] = {
        Quad(fixed->dwFileVersionMS, fixed->dwFileVersionLS),
        Quad(fixed->dwProductVersionMS, fixed->dwProductVersionLS),
        Text(info, "FileVersion"),
        Text(info, "ProductVersion"),
    };
    std::printf("%s: file version %s, product version %s, texts %s and %s (expected %s)\n", argv[1],
                versions[0].c_str(), versions[1].c_str(), versions[2].c_str(), versions[3].c_str(),
                GALDRIC_EXPECTED_VERSION);
    const std::string copyright = Text(info, "LegalCopyright");
    std::printf("%s: copyright %s (expected %s)\n", argv[1], copyright.c_str(), GALDRIC_EXPECTED_COPYRIGHT);
    for (const std::string& version : versions) {
        if (version != GALDRIC_EXPECTED_VERSION) {
            return 1;
        }
    }
    return copyright == GALDRIC_EXPECTED_COPYRIGHT ? 0 : 1;
}
