#include "commands/replace.h"

namespace {

class ReplaceRun : public CommandFrame {
public:
    // expandTemplate: whether the other text is a template for regsub or
    // the new line itself.
    ReplaceRun(bool firstOnly, bool expandTemplate, EditSettings settings, Dialogs& dialogs)
        : CommandFrame(true, settings, dialogs), firstOnly(firstOnly), expandTemplate(expandTemplate)
    {
    }

private:
    bool Decide(const Line& line, LineWriter& lines) override
    {
        found = true;
        if (expandTemplate) {
            regsub(pattern.get(), request.otherText.c_str(), newLine);
        } else {
            newLine = request.otherText;
        }
        if (Prompting() && AskUser(Prompt(line, newLine)) != Answer::YES) {
            lines.Append(line);
            return false;
        }
        lines.AppendText(newLine);
        stopped = firstOnly;
        return true;
    }

    void Close() override
    {
        if (!found) {
            WarnUser(NotFoundWarning(request.searchText, request.fileName, "\n\nReplace canceled!"));
        }
    }

    std::string Prompt(const Line& line, const std::string& newLine) const
    {
        std::string prompt = "Do you want to replace\n\n" + line.Text() + "\nwith\n" + newLine +
                             "\n\n in the file\n\n" + request.fileName;
        if (Debugging()) {
            prompt += "\n\nSearch String was:\n" + request.searchText + "\n\nReplace String was:\n" +
                      request.otherText;
        }
        return prompt;
    }

    const bool firstOnly;
    const bool expandTemplate;
    bool found = false;
    // Kept from line to line, so that a run of many replacements reuses
    // its room.
    std::string newLine;
};

} // namespace

void ReplaceLines(const char* args, bool firstOnly, EditSettings settings, Dialogs& dialogs)
{
    // In no-escape mode the template is a plain text like the search text.
    ReplaceRun(firstOnly, !settings.noEscape, settings, dialogs).Run(args);
}

void ReplaceFirstByLine(EditRequest edit, EditSettings settings, Dialogs& dialogs)
{
    ReplaceRun(true, false, settings, dialogs).Run(std::move(edit));
}
