// The handlers of the bang table's rows, and finding a row by its bang's name.
#include "commands/command_table.h"

#include <cctype>
#include <cstring>

namespace {

bool EqualIgnoringCase(const std::string& a, const char* b)
{
    // Equal lengths keep b[i] inside b in the loop below, and stop a name from matching a longer
    // one: "!galddelete" (11 characters) is not "!GaldDeleteAll" (14).
    if (a.size() != std::strlen(b)) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        // tolower is undefined for negative values other than EOF, which a plain char above 0x7F
        // can be, hence the casts.
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

} // namespace

void RunAppend(const CommandRow&, const char* args, CommandContext& context)
{
    AppendLine(args, context.dialogs);
}

void RunInsert(const CommandRow& row, const char* args, CommandContext& context)
{
    // The row's placement is all that tells the two insert bangs apart.
    InsertLine(args, row.placement, context.settings, context.dialogs);
}

void RunDelete(const CommandRow& row, const char* args, CommandContext& context)
{
    DeleteLines(args, row.scope, context.settings, context.dialogs);
}

void RunReplace(const CommandRow& row, const char* args, CommandContext& context)
{
    ReplaceLines(args, row.scope, context.settings, context.dialogs);
}

void RunSaveVariable(const CommandRow&, const char* args, CommandContext& context)
{
    SaveVariable(args, context.settings, context.dialogs, context.variables);
}

void RunToggleNoEscape(const CommandRow&, const char*, CommandContext& context)
{
    // The context holds a reference, so the flip outlasts this call.
    context.settings.noEscape = !context.settings.noEscape;
}

const CommandRow* FindCommand(const std::string& name)
{
    for (const CommandRow& row : COMMAND_TABLE) {
        if (EqualIgnoringCase(name, row.name)) {
            // Points into the static table, so it stays valid and is not the caller's to free.
            return &row;
        }
    }
    return nullptr;
}

bool NamesFile(const CommandRow& row)
{
    // The count is tested first, so tokens[0] is not read for a bang without arguments.
    return row.arguments.count > 0 && row.arguments.tokens[0].role == TokenRole::FileName;
}

bool TogglesNoEscape(const CommandRow& row)
{
    // Goes by the handler, so a renamed row still counts.
    return row.handler == RunToggleNoEscape;
}
