// InsertBefore and InsertAfter: the run that adds a line at the first matching one.
#include "commands/frame.h"

namespace {

class InsertRun : public CommandFrame {
public:
    InsertRun(Placement placement, EditSettings settings, Dialogs& dialogs)
        : CommandFrame(INSERT_ARGUMENTS, settings, dialogs), insertAfter(placement == Placement::After)
    {
    }

private:
    bool Decide(const Line& line, LineWriter& lines) override
    {
        // Only the first matching line is ever offered, whatever the answer.
        stopped = true;
        // A text the file cannot hold ends the run before anyone is asked.
        if (lines.Refuses(inFile.otherText)) {
            return false;
        }
        if (Prompting() && AskUser(Prompt(line)) != Answer::YES) {
            // The frame resumes copying after the matching line, so without this a declined
            // insertion would delete that line.
            lines.Append(line);
            return false;
        }
        if (insertAfter) {
            lines.Append(line);
            lines.AppendText(inFile.otherText);
        } else {
            lines.AppendText(inFile.otherText);
            lines.Append(line);
        }
        return true;
    }

    bool Close() override
    {
        // A match the user declined has set stopped too, so it ends without this warning.
        if (!stopped) {
            WarnUser(NotFoundWarning(request.searchText, request.fileName, notFoundReason, "\n\nInsertion canceled!"));
        }
        return !stopped;
    }

    std::string Prompt(const Line& line) const
    {
        std::string prompt = "Do you want to insert\n\n" + request.otherText +
                             (insertAfter ? "\nafter\n" : "\nbefore\n") + Shown(line.Text()) + "\n\n in the file\n\n" +
                             request.fileName;
        // In no-escape mode the search text shown is the escaped pattern: a typed a] appears as
        // a\].
        if (Debugging()) {
            prompt += "\n\nSearch String was:\n" + request.searchText + "\n\nInsert String was:\n" +
                      request.otherText;
        }
        return prompt;
    }

    const bool insertAfter;
};

} // namespace

void InsertLine(const char* args, Placement placement, EditSettings settings, Dialogs& dialogs)
{
    InsertRun(placement, settings, dialogs).Run(args);
}
