#include "commands/argument_cuts.h"
#include "commands/line_file.h"

#include <cstdio>
#include <string>

AppendRequest CutAppendArguments(const char* args, std::vector<CutToken>* tokens)
{
    TokenCutter cutter(args, tokens);
    AppendRequest request;
    request.fileName = cutter.Next(false);
    request.text = cutter.Next(true);
    return request;
}

void AppendLine(const char* args, Dialogs&)
{
    const AppendRequest request = CutAppendArguments(args);
    const std::string& fileName = request.fileName;

    const std::string line = AsWrittenLines(request.text);

    std::FILE* file = std::fopen(fileName.c_str(), "ab");
    if (file == nullptr) {
        return;
    }
    std::fwrite(line.data(), 1, line.size(), file);
    std::fflush(file);
    std::fclose(file);
}
