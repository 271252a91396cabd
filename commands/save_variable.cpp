// SaveEvar: the pattern that finds a variable's line in any letter case, and its new line.
#include "commands/argument_cuts.h"
#include "commands/replace.h"
#include "platform/code_page.h"
#include "platform/letter_case.h"

#include <string>
#include <vector>

namespace {

// Matches the name in any letter case: a bracket for each letter, and any
// other byte as itself (escaped where the dialect would read it as an
// operator, so "^" or "]" in a name mean just that byte). The letters are
// those of the shell's code page (so "Ö" finds "ö" too); in UTF-8, where a
// bracket holds single bytes and a letter beyond ASCII is several, only
// the ASCII letters.
std::string NamePattern(const std::string& name, bool utf8)
{
    std::string pattern;
    pattern.reserve(name.size() * 4);
    for (const char c : name) {
        const bool partOfLetter = utf8 && static_cast<unsigned char>(c) >= 0x80;
        const letter_case::CasePair cases = partOfLetter ? letter_case::CasePair{c, c} : letter_case::CasesOf(c);
        if (cases.lower != cases.upper) {
            pattern += '[';
            pattern += cases.lower;
            pattern += cases.upper;
            pattern += ']';
        } else if (partOfLetter) {
            // No byte of a UTF-8 character beyond ASCII is special.
            pattern += c;
        } else {
            pattern += EscapeForLiteral(std::string(1, c));
        }
    }
    return pattern;
}

} // namespace

bool SameVariableName(const std::string& word, const std::string& name)
{
    if (word.size() != name.size()) {
        return false;
    }
    for (std::size_t i = 0; i < word.size(); ++i) {
        const letter_case::CasePair cases = letter_case::CasesOf(name[i]);
        if (word[i] != cases.lower && word[i] != cases.upper) {
            return false;
        }
    }
    return true;
}

EditRequest SaveVariableEdit(const char* args, ShellVariables& variables, std::vector<CutToken>* tokens)
{
    EditRequest edit;
    const std::vector<std::string> cut = CutTokens(SAVE_VARIABLE_ARGUMENTS, args, tokens, nullptr, &edit.refusal);
    edit.fileName = cut[0];
    const std::string& name = cut[1];
    std::string value = cut[2];
    if (value.empty()) {
        value = variables.Expand("$" + name + "$");
    }
    // Any TABs, the name as group 1, the rest of the line. The pattern and
    // the new line go to the replace run as they are: neither passes the
    // tokenizer or the template expansion again, so every byte of the
    // value reaches the file unchanged.
    edit.utf8SearchText = "[\t\t]*(" + NamePattern(AnsiToUtf8(name), true) + ").*";
    // In a double-byte code page a name is characters, not bytes: only the
    // ASCII letters have another case there.
    edit.searchText =
        AnsiIsDoubleByte() ? Utf8ToAnsi(edit.utf8SearchText) : "[\t\t]*(" + NamePattern(name, false) + ").*";
    if (edit.refusal.empty()) {
        edit.refusal = ShellTextRefusal(value);
    }
    edit.otherText = name + " \"" + value + "\"";
    return edit;
}

void SaveVariable(const char* args, EditSettings settings, Dialogs& dialogs, ShellVariables& variables)
{
    // Without a name the search would match the first line, whatever it
    // holds, and write the value over it: no theme can mean that.
    const std::vector<std::string> cut = CutTokens(SAVE_VARIABLE_ARGUMENTS, args);
    if (cut[1].empty()) {
        dialogs.Warn(NoVariableNameWarning(cut[0]));
        return;
    }
    ReplaceFirstByLine(SaveVariableEdit(args, variables), settings, dialogs);
}
