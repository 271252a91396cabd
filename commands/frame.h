// The shared run of the pattern commands (Replace, Delete, Insert): cut
// the arguments, compile the search text once, decide each line of the
// file, write the file back, close. Each command supplies its per-line
// decision and its closing step.
#pragma once

#include "commands/line_file.h"
#include "regexp/regexp.h"

#include <string>

// Puts a backslash before each character the pattern dialect treats as
// special, so that the text matches only itself.
std::string EscapeForLiteral(const std::string& text);

// The Yes/No question: IDYES, IDNO, or 0 when the box cannot be shown.
int AskUser(const std::string& prompt);

// A notice with a single OK button.
void WarnUser(const std::string& warning);

// The warning of Replace and Insert when no line matched; closing is the
// command's last line, such as "\n\nReplace canceled!".
std::string NotFoundWarning(const std::string& searchText, const std::string& fileName, const char* closing);

class CommandFrame {
public:
    void Run(const char* args);

protected:
    // takesThirdText: whether a text follows the search text in the
    // arguments (Replace's template, Insert's line).
    explicit CommandFrame(bool takesThirdText) : takesThirdText(takesThirdText) {}
    virtual ~CommandFrame() = default;

    // Called for each line in file order; appends what takes its place.
    virtual void Decide(const Line& line, LineList& lines) = 0;

    // Called last: after the write-back, or when the file could not be read.
    virtual void Close() = 0;

    // Whether the line holds a match of the search text; a search text
    // that did not compile matches nothing.
    bool Matches(const Line& line);

    // Whether the user is asked before each change.
    static bool Prompting();
    static bool Debugging();

    std::string fileName;
    std::string searchText;
    std::string thirdText;
    RegexpPtr pattern;
    bool stopped = false;

private:
    bool WriteBack(LineReader& reader);

    const bool takesThirdText;
};
