#include "commands/commands.h"
#include "module/next_token.h"

#include <string>

namespace {

char AsciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

char AsciiUpper(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Matches the name in any letter case: one bracket per byte.
std::string NamePattern(const std::string& name)
{
    std::string pattern;
    pattern.reserve(name.size() * 4);
    for (const char c : name) {
        pattern += '[';
        pattern += AsciiLower(c);
        pattern += AsciiUpper(c);
        pattern += ']';
    }
    return pattern;
}

} // namespace

void GALDRIC_CDECL SaveVariable(HWND, LPCSTR args)
{
    std::string source = args != nullptr ? args : "";
    std::string fileName;
    std::string name;
    std::string value;
    NextToken(source, fileName, false);
    NextToken(source, name, false);
    NextToken(source, value, true);

    if (value.empty()) {
        std::string expanded(VAR_EXPANSION_SIZE, '\0');
        VarExpansion(&expanded[0], ("$" + name + "$").c_str());
        value = expanded.c_str();
    }
    // The search text: any TABs, the name as group 1, the rest of the line.
    const std::string composed = "@" + fileName + "@ @[\t\t]*(" + NamePattern(name) + ").*@ @" + name + " \"" +
                                 value + "\"@";
    ReplaceLines(composed.c_str(), true);
}
