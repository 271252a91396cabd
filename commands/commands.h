// The line-editing commands, as the module's bang handlers run them. A
// command reads nothing of the process: the module hands it the settings
// of the moment as values and the outside world (message boxes, the
// shell's variables) as small interfaces, so that a test can pass its own.
#pragma once

#include <string>

// The three switches of the module, as they stand when a bang is fired.
struct EditSettings {
    bool confirm = false;   // ask before each change
    bool debug = false;     // ask as well, and show the texts in the question
    bool noEscape = false;  // search texts are literal, templates are plain text
};

// Whether Replace expands its template (or, in no-escape mode, writes it
// as plain text).
inline bool ExpandsTemplate(const EditSettings& settings)
{
    return !settings.noEscape;
}

// The user's answer to a Yes/No question. NONE: the box could not be shown.
enum class Answer { YES, NO, NONE };

class Dialogs {
public:
    virtual Answer Ask(const std::string& prompt) = 0;
    virtual void Warn(const std::string& warning) = 0;

protected:
    ~Dialogs() = default;
};

class ShellVariables {
public:
    // The shell's expansion of a text such as "$ThemeWidth$".
    virtual std::string Expand(const std::string& text) = 0;

protected:
    ~ShellVariables() = default;
};

// Which of the matching lines a command works on (None: it searches no
// line).
enum class Scope { None, FirstMatch, EveryMatch };

// Where Insert puts its line, next to the matching one (None: the command
// inserts nothing).
enum class Placement { None, Before, After };

// Each command takes the bang's argument text; the scope and the placement
// tell the two commands of a pair apart. None of them throws: a run that
// cannot go on leaves its file as it was and says why in a warning.
void AppendLine(const char* args, Dialogs& dialogs);
void ReplaceLines(const char* args, Scope scope, EditSettings settings, Dialogs& dialogs);
void DeleteLines(const char* args, Scope scope, EditSettings settings, Dialogs& dialogs);
void InsertLine(const char* args, Placement placement, EditSettings settings, Dialogs& dialogs);
void SaveVariable(const char* args, EditSettings settings, Dialogs& dialogs, ShellVariables& variables);
