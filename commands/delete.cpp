// Delete and DeleteAll: the run that drops matching lines, asking first when told to.
#include "commands/frame.h"

namespace {

class DeleteRun : public CommandFrame {
public:
    DeleteRun(Scope scope, EditSettings settings, Dialogs& dialogs)
        : CommandFrame(DELETE_ARGUMENTS, settings, dialogs), firstOnly(scope == Scope::FirstMatch)
    {
    }

private:
    bool Decide(const Line& line, LineWriter& lines) override
    {
        // Unlike Replace, the first matching line ends the search whatever
        // the user answers; only a Yes drops the line, so a box that could
        // not be shown keeps it.
        stopped = firstOnly;
        if (Prompting() && AskUser(Prompt(line)) != Answer::YES) {
            lines.Append(line);
            return false;
        }
        return true;
    }

    // Delete says nothing at the end, whatever happened.
    bool Close() override { return false; }

    std::string Prompt(const Line& line) const
    {
        std::string prompt =
            "Do you really want to delete\n\n" + Shown(line.Text()) + "\n\n in the file\n\n" + request.fileName;
        if (Debugging()) {
            prompt += "\n\nSearch String was:\n\n" + request.searchText;
        }
        return prompt;
    }

    const bool firstOnly;
};

} // namespace

void DeleteLines(const char* args, Scope scope, EditSettings settings, Dialogs& dialogs)
{
    DeleteRun(scope, settings, dialogs).Run(args);
}
