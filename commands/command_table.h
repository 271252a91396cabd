// The bangs the module offers, one row each: its name, the shape of its
// argument text, which matching lines it works on and where it puts its
// line, and the handler that runs it. The module registers the bangs from
// this table in its order, and galdric's --explain, --dry-run and check
// read each bang's arguments from it, so a new bang is one more row.
#pragma once

#include "commands/arguments.h"
#include "commands/commands.h"

#include <string>

// What a bang's run is given of the outside world. The settings are the
// module's, as they stand; a toggle changes them for the bangs after it.
struct CommandContext {
    EditSettings& settings;
    Dialogs& dialogs;
    ShellVariables& variables;
};

struct CommandRow;
using CommandHandler = void (*)(const CommandRow& row, const char* args, CommandContext& context);

struct CommandRow {
    const char* name;
    const ArgumentShape& arguments;
    Scope scope;
    Placement placement;
    CommandHandler handler;
};

void RunAppend(const CommandRow& row, const char* args, CommandContext& context);
void RunInsert(const CommandRow& row, const char* args, CommandContext& context);
void RunDelete(const CommandRow& row, const char* args, CommandContext& context);
void RunReplace(const CommandRow& row, const char* args, CommandContext& context);
void RunSaveVariable(const CommandRow& row, const char* args, CommandContext& context);
void RunToggleNoEscape(const CommandRow& row, const char* args, CommandContext& context);

// Registered with the shell in this order, and removed in the same order.
inline constexpr CommandRow COMMAND_TABLE[] = {
    {"!GaldAppend", APPEND_ARGUMENTS, Scope::None, Placement::None, RunAppend},
    {"!GaldInsertAfter", INSERT_ARGUMENTS, Scope::FirstMatch, Placement::After, RunInsert},
    {"!GaldInsertBefore", INSERT_ARGUMENTS, Scope::FirstMatch, Placement::Before, RunInsert},
    {"!GaldDelete", DELETE_ARGUMENTS, Scope::FirstMatch, Placement::None, RunDelete},
    {"!GaldDeleteAll", DELETE_ARGUMENTS, Scope::EveryMatch, Placement::None, RunDelete},
    {"!GaldReplace", REPLACE_ARGUMENTS, Scope::FirstMatch, Placement::None, RunReplace},
    {"!GaldReplaceAll", REPLACE_ARGUMENTS, Scope::EveryMatch, Placement::None, RunReplace},
    {"!GaldSaveEvar", SAVE_VARIABLE_ARGUMENTS, Scope::FirstMatch, Placement::None, RunSaveVariable},
    {"!GaldToggleNoEscape", NO_ARGUMENTS, Scope::None, Placement::None, RunToggleNoEscape},
};

// The row of the bang named name, in any letter case as the shell matches
// bang names; null for a name the module does not offer.
const CommandRow* FindCommand(const std::string& name);

// Whether the bang's first token names the file it works on.
bool NamesFile(const CommandRow& row);

// Whether running the bang flips no-escape mode for the bangs after it.
bool TogglesNoEscape(const CommandRow& row);
