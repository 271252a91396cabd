#include "commands/commands.h"
#include "commands/frame.h"

namespace {

class InsertRun : public CommandFrame {
public:
    explicit InsertRun(bool insertAfter) : CommandFrame(true), insertAfter(insertAfter) {}

private:
    void Decide(const Line& line, LineList& lines) override
    {
        if (stopped || !Matches(line)) {
            lines.Append(line);
            return;
        }
        // Only the first matching line is ever offered, whatever the answer.
        stopped = true;
        if (Prompting() && AskUser(Prompt(line)) != IDYES) {
            lines.Append(line);
            return;
        }
        if (insertAfter) {
            lines.Append(line);
            lines.Append(thirdText);
        } else {
            lines.Append(thirdText);
            lines.Append(line);
        }
    }

    void Close() override
    {
        if (!stopped) {
            WarnUser(NotFoundWarning(searchText, fileName, "\n\nInsertion canceled!"));
        }
    }

    std::string Prompt(const Line& line) const
    {
        std::string prompt = "Do you want to insert\n\n" + thirdText + (insertAfter ? "\nafter\n" : "\nbefore\n") +
                             line.Text() + "\n\n in the file\n\n" + fileName;
        if (Debugging()) {
            prompt += "\n\nSearch String was:\n" + searchText + "\n\nInsert String was:\n" + thirdText;
        }
        return prompt;
    }

    const bool insertAfter;
};

} // namespace

void InsertLine(const char* args, bool insertAfter)
{
    InsertRun(insertAfter).Run(args);
}
