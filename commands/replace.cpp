// Replace and ReplaceAll: the run that puts the expanded template in place of matching lines.
#include "commands/replace.h"

namespace {

class ReplaceRun : public CommandFrame {
public:
    // expandTemplate: whether the other text is a template for regsub or
    // the new line itself.
    ReplaceRun(Scope scope, bool expandTemplate, EditSettings settings, Dialogs& dialogs)
        : CommandFrame(REPLACE_ARGUMENTS, settings, dialogs), firstOnly(scope == Scope::FirstMatch),
          expandTemplate(expandTemplate)
    {
    }

private:
    bool Decide(const Line& line, LineWriter& lines) override
    {
        if (expandTemplate) {
            regsub(pattern.get(), inFile.otherText.c_str(), newLine);
        } else {
            newLine = inFile.otherText;
        }
        // A line the file cannot hold ends the run before anyone is asked.
        if (lines.Refuses(newLine)) {
            return false;
        }
        if (Prompting() && AskUser(Prompt(line, newLine)) != Answer::YES) {
            lines.Append(line);
            return false;
        }
        lines.AppendText(newLine);
        stopped = firstOnly;
        return true;
    }

    bool Close() override
    {
        if (!matched) {
            WarnUser(NotFoundWarning(request.searchText, request.fileName, notFoundReason, "\n\nReplace canceled!"));
        }
        return !matched;
    }

    std::string Prompt(const Line& line, const std::string& newLine) const
    {
        std::string prompt = "Do you want to replace\n\n" + Shown(line.Text()) + "\nwith\n" + Shown(newLine) +
                             "\n\n in the file\n\n" + request.fileName;
        if (Debugging()) {
            prompt += "\n\nSearch String was:\n" + request.searchText + "\n\nReplace String was:\n" +
                      request.otherText;
        }
        return prompt;
    }

    const bool firstOnly;
    const bool expandTemplate;
    // Kept from line to line, so that a run of many replacements reuses
    // its room.
    std::string newLine;
};

} // namespace

void ReplaceLines(const char* args, Scope scope, EditSettings settings, Dialogs& dialogs)
{
    ReplaceRun(scope, ExpandsTemplate(settings), settings, dialogs).Run(args);
}

void ReplaceFirstByLine(EditRequest edit, EditSettings settings, Dialogs& dialogs)
{
    ReplaceRun(Scope::FirstMatch, false, settings, dialogs).Run(std::move(edit));
}
