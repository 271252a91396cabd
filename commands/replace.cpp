#include "commands/commands.h"
#include "commands/frame.h"
#include "module/module_state.h"

namespace {

class ReplaceRun : public CommandFrame {
public:
    explicit ReplaceRun(bool firstOnly) : CommandFrame(true), firstOnly(firstOnly) {}

private:
    void Decide(const Line& line, LineList& lines) override
    {
        if (stopped || !Matches(line)) {
            lines.Append(line);
            return;
        }
        found = true;
        // In no-escape mode the template is a plain text like the search text.
        std::string newLine;
        if (moduleState.noEscape) {
            newLine = thirdText;
        } else {
            regsub(pattern.get(), thirdText.c_str(), newLine);
        }
        if (Prompting() && AskUser(Prompt(line, newLine)) != IDYES) {
            lines.Append(line);
            return;
        }
        lines.Append(newLine);
        stopped = firstOnly;
    }

    void Close() override
    {
        if (!found) {
            WarnUser(NotFoundWarning(searchText, fileName, "\n\nReplace canceled!"));
        }
    }

    std::string Prompt(const Line& line, const std::string& newLine) const
    {
        std::string prompt = "Do you want to replace\n\n" + line.Text() + "\nwith\n" + newLine +
                             "\n\n in the file\n\n" + fileName;
        if (Debugging()) {
            prompt += "\n\nSearch String was:\n" + searchText + "\n\nReplace String was:\n" + thirdText;
        }
        return prompt;
    }

    const bool firstOnly;
    bool found = false;
};

} // namespace

void ReplaceLines(const char* args, bool firstOnly)
{
    ReplaceRun(firstOnly).Run(args);
}
