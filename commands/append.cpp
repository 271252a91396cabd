#include "commands/arguments.h"
#include "commands/commands.h"
#include "commands/line_file.h"

#include <cstdio>
#include <string>

void AppendLine(const char* args, Dialogs&)
{
    std::string source = args != nullptr ? args : "";
    std::string fileName;
    std::string text;
    NextToken(source, fileName, false);
    NextToken(source, text, true);

    const std::string line = AsWrittenLines(text);

    std::FILE* file = std::fopen(fileName.c_str(), "ab");
    if (file == nullptr) {
        return;
    }
    std::fwrite(line.data(), 1, line.size(), file);
    std::fflush(file);
    std::fclose(file);
}
