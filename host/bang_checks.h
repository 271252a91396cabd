// The mistakes a theme's bang is likely to hold, found in its argument
// text as the module would get it: read by the command's own shape from
// the commands' table, its search text compiled by the engine itself, its
// file looked at. galdric check reports them for a theme's files, and
// --explain for the bangs it is given.
#pragma once

#include "commands/command_table.h"
#include "host/shell_text.h"

#include <set>
#include <string>
#include <vector>

// What the engine makes of a search text.
struct PatternFacts {
    bool compiles = false;
    std::string error;  // the engine's own message
    std::size_t programSize = 0;
    int groups = 0;
    char startChar = 0;
    bool anchored = false;
    bool hasRequiredText = false;
    std::string requiredText;
};
PatternFacts CompileSearchText(const std::string& text);

struct BangFinding {
    std::size_t at;     // the position in the argument text as written
    std::string check;  // a short name for tools, such as "relative-file-name"
    std::string message;
    std::string hint;
};

// What a check knows of the theme beside the bang.
struct ThemeFacts {
    bool noEscape = false;
    // The theme's variables as the shell would know them (--set included).
    VariableLookup defined;
    // The variables defined nowhere that were reported already, in lower
    // case: each is reported once, at its first use. Null: at every use.
    std::set<std::string>* reported = nullptr;
};

// The findings for one bang whose argument text is written (as it stands
// in the line, after the comment cut) and reaches the module as expanded;
// a "$" with no closing one among them.
std::vector<BangFinding> CheckBang(const CommandRow& row, const std::string& written, const Expansion& expanded,
                                   const ThemeFacts& theme);

// The finding for a ";" at cut in a line whose bang's argument text begins
// at argsStart, when the ";" looks like part of the bang rather than the
// start of a comment: it follows a character of a token, or an "@" quote
// is open.
bool CheckCommentCut(const std::string& line, std::size_t argsStart, std::size_t cut, BangFinding& finding);

// Whether this use of a variable defined nowhere is the one to report:
// the first, when the theme keeps a record of those reported.
bool FirstUse(const ThemeFacts& theme, const std::string& variable);

// The finding for a variable defined nowhere, used at `at`; effect says
// what the shell's putting nothing in its place does there.
BangFinding UndefinedVariable(const std::string& variable, std::size_t at, const std::string& effect);

// Whether a file name resolves against the current folder (the shell's,
// for a bang) rather than standing for itself.
bool IsRelativePath(const std::string& name);
