#include "commands/arguments.h"
#include "commands/commands.h"
#include "commands/line_file.h"
#include "commands/messages.h"

#include <string>

void AppendLine(const char* args, Dialogs& dialogs)
{
    std::string source = args != nullptr ? args : "";
    std::string fileName;
    std::string text;
    NextToken(source, fileName, false);
    NextToken(source, text, true);

    // The whole line with its line end goes out in one write, so that it
    // is added whole or, on any failure, not at all.
    const std::string line = AsWrittenLines(text);
    EditError error;
    if (!AppendToFile(fileName.c_str(), line.data(), line.size(), error)) {
        dialogs.Warn(NotAppendedWarning(fileName, error));
    }
}
