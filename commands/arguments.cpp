/*
 * Turns a bang's argument text into the tokens its shape lists. CutTokens makes one TokenCutter
 * and calls Next once per listed token; Next hands the remaining text to NextToken, which erases
 * what it read from the front. Order matters, since each cut starts where the one before it
 * stopped.
 */
#include "commands/arguments.h"

namespace {

// The character an escape pair stands for, or 0 when the character after
// the backslash begins no pair.
char EscapedCharacter(char next)
{
    switch (next) {
    case '#': return '$';
    case '=': return '"';
    case '@': return '@';
    case '^': return '!';
    case '~': return ';';
    default: return 0;
    }
}

} // namespace

void NextToken(std::string& source, std::string& token, bool escapes, EscapeMarks* marks)
{
    token.clear();
    if (marks != nullptr) {
        marks->clear();
    }
    std::size_t pos = source.find_first_not_of(' ');
    if (pos == std::string::npos) {
        source.clear();
        return;
    }
    const bool quoted = source[pos] == '@';
    if (quoted) {
        ++pos;
    }
    const char stop = quoted ? '@' : ' ';
    while (pos < source.size()) {
        const char c = source[pos];
        // Pairs are tested before the stop character, which lets \@ stand inside a quoted token.
        // An unknown pair keeps its backslash and the next character is read afresh, so \n stays
        // two characters.
        if (escapes && c == '\\' && pos + 1 < source.size()) {
            if (const char escaped = EscapedCharacter(source[pos + 1])) {
                token += escaped;
                if (marks != nullptr) {
                    marks->push_back(true);
                }
                pos += 2;
                continue;
            }
        }
        ++pos;
        // The stop character goes with the token: "@a b@ c" yields "a b" and leaves " c".
        if (c == stop) {
            source.erase(0, pos);
            return;
        }
        token += c;
        if (marks != nullptr) {
            marks->push_back(false);
        }
    }
    // An unclosed quote takes the rest of the text.
    source.clear();
}

TokenCutter::TokenCutter(const char* args, std::vector<CutToken>* record)
    : source(args != nullptr ? args : ""), record(record)
{
}

std::string TokenCutter::Next(bool escapes)
{
    std::string token;
    const std::size_t before = source.size();
    if (record == nullptr) {
        NextToken(source, token, escapes);
    } else {
        // Worked out before NextToken erases the front of source. In "f.txt @a b@" the first cut
        // takes 6 characters, so the second token starts at 6 + 1 = 7; with only blanks left,
        // start is the end of the text.
        std::size_t start = source.find_first_not_of(' ');
        start = start == std::string::npos ? before : start + (source[start] == '@' ? 1 : 0);
        EscapeMarks marks;
        NextToken(source, token, escapes, &marks);
        record->push_back({token, std::move(marks), consumed + start});
    }
    consumed += before - source.size();
    return token;
}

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
        // Runs shape.count times even when the text is null or used up, so callers can index the
        // result by the shape.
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
