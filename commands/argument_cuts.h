// How each command reads its argument text. The commands run on what these
// return, and a tool that shows how a bang would read its arguments calls
// the same functions, so the two cannot disagree. tokens, when given,
// receives the tokens in the order they were cut, as they were cut (before
// no-escape mode), with the marks of their escape pairs. Each is defined
// beside the code of its command: CutEditRequest in frame.cpp,
// SaveVariableEdit and SameVariableName in save_variable.cpp,
// CutAppendArguments in append.cpp.
#pragma once

#include "commands/arguments.h"
#include "commands/commands.h"
#include "commands/frame.h"

#include <string>
#include <vector>

// Replace, Delete and Insert, cut by the command's shape: the file name,
// the search text and, where the shape has one (Replace's template,
// Insert's line), a third text. In no-escape mode the search text is made
// literal.
EditRequest CutEditRequest(const char* args, const ArgumentShape& shape, bool noEscape,
                           std::vector<CutToken>* tokens = nullptr);

// Save-variable: the file name, the search text that finds the variable's
// line and the new line for it. Without a value in the arguments the
// value is the shell's, from variables.
EditRequest SaveVariableEdit(const char* args, ShellVariables& variables, std::vector<CutToken>* tokens = nullptr);

// Whether word is the variable's name in some letter case, as the search
// text of SaveVariableEdit finds it in a file of the shell's code page.
bool SameVariableName(const std::string& word, const std::string& name);

// Append: the file and the text of the line to add.
struct AppendRequest {
    std::string fileName;
    std::string text;
    // As EditRequest's: the text is not valid in the shell's code page.
    std::string refusal;
};
AppendRequest CutAppendArguments(const char* args, std::vector<CutToken>* tokens = nullptr);
