#include "commands/command_table.h"

#include <cctype>
#include <cstring>

namespace {

bool EqualIgnoringCase(const std::string& a, const char* b)
{
    if (a.size() != std::strlen(b)) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

} // namespace

const char* RoleName(TokenRole role)
{
    switch (role) {
    case TokenRole::FileName: return "file name";
    case TokenRole::SearchText: return "search text";
    case TokenRole::Template: return "template";
    case TokenRole::Text: return "text";
    case TokenRole::VariableName: return "variable name";
    case TokenRole::Value: return "value";
    }
    return "";
}

std::vector<std::string> CutTokens(const ArgumentShape& shape, const char* args, std::vector<CutToken>* record,
                                   std::string* ignored)
{
    TokenCutter cutter(args, record);
    std::vector<std::string> tokens;
    tokens.reserve(shape.count);
    for (std::size_t i = 0; i < shape.count; ++i) {
        tokens.push_back(cutter.Next(shape.tokens[i].escapes == Escapes::On));
    }
    if (ignored != nullptr) {
        *ignored = cutter.Rest();
    }
    return tokens;
}

bool HasRole(const ArgumentShape& shape, TokenRole role)
{
    for (std::size_t i = 0; i < shape.count; ++i) {
        if (shape.tokens[i].role == role) {
            return true;
        }
    }
    return false;
}

void RunAppend(const CommandRow&, const char* args, CommandContext& context)
{
    AppendLine(args, context.dialogs);
}

void RunInsert(const CommandRow& row, const char* args, CommandContext& context)
{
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
    context.settings.noEscape = !context.settings.noEscape;
}

const CommandRow* FindCommand(const std::string& name)
{
    for (const CommandRow& row : COMMAND_TABLE) {
        if (EqualIgnoringCase(name, row.name)) {
            return &row;
        }
    }
    return nullptr;
}

bool NamesFile(const CommandRow& row)
{
    return row.arguments.count > 0 && row.arguments.tokens[0].role == TokenRole::FileName;
}

bool TogglesNoEscape(const CommandRow& row)
{
    return row.handler == RunToggleNoEscape;
}
