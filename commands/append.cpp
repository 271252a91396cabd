#include "commands/argument_cuts.h"
#include "commands/line_file.h"
#include "commands/messages.h"

#include <string>

AppendRequest CutAppendArguments(const char* args, std::vector<CutToken>* tokens)
{
    const std::vector<std::string> cut = CutTokens(APPEND_ARGUMENTS, args, tokens);
    return AppendRequest{cut[0], cut[1]};
}

void AppendLine(const char* args, Dialogs& dialogs)
{
    const AppendRequest request = CutAppendArguments(args);
    const std::string& fileName = request.fileName;

    // The whole line with its line end goes out in one write, so that it
    // is added whole or, on any failure, not at all.
    const std::string line = AsWrittenLines(request.text);
    EditError error;
    if (!AppendToFile(fileName.c_str(), line.data(), line.size(), error)) {
        dialogs.Warn(NotAppendedWarning(fileName, error));
    }
}
