// Reads the version resource of a DLL the way Windows' file properties do
// and checks it names the given version as file and product version.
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

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: version_check DLL VERSION\n");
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
    const std::string file = Quad(fixed->dwFileVersionMS, fixed->dwFileVersionLS);
    const std::string product = Quad(fixed->dwProductVersionMS, fixed->dwProductVersionLS);
    std::printf("%s: file version %s, product version %s\n", argv[1], file.c_str(), product.c_str());
    return file == argv[2] && product == argv[2] ? 0 : 1;
}
