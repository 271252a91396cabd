#include "commands/commands.h"
#include "module/next_token.h"

#include <cstdio>
#include <string>

void GALDRIC_CDECL AppendLine(HWND, LPCSTR args)
{
    std::string source = args != nullptr ? args : "";
    std::string fileName;
    std::string text;
    NextToken(source, fileName, false);
    NextToken(source, text, true);

    // Binary mode, with the CR LF line end written by hand, so every build
    // writes the bytes the Windows one does.
    std::FILE* file = std::fopen(fileName.c_str(), "ab");
    if (file == nullptr) {
        return;
    }
    std::fwrite(text.data(), 1, text.size(), file);
    std::fputs("\r\n", file);
    std::fflush(file);
    std::fclose(file);
}
