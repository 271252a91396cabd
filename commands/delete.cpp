#include "commands/commands.h"
#include "commands/frame.h"

namespace {

class DeleteRun : public CommandFrame {
public:
    explicit DeleteRun(bool firstOnly) : CommandFrame(false), firstOnly(firstOnly) {}

private:
    void Decide(const Line& line, LineList& lines) override
    {
        if (stopped || !Matches(line)) {
            lines.Append(line);
            return;
        }
        // Unlike Replace, the first matching line ends the search whatever
        // the user answers.
        stopped = firstOnly;
        if (Prompting() && AskUser(Prompt(line)) == IDNO) {
            lines.Append(line);
        }
    }

    // Delete says nothing at the end, whatever happened.
    void Close() override {}

    std::string Prompt(const Line& line) const
    {
        std::string prompt = "Do you really want to delete\n\n" + line.Text() + "\n\n in the file\n\n" + fileName;
        if (Debugging()) {
            prompt += "\n\nSearch String was:\n\n" + searchText;
        }
        return prompt;
    }

    const bool firstOnly;
};

} // namespace

void DeleteLines(const char* args, bool firstOnly)
{
    DeleteRun(firstOnly).Run(args);
}
