// The argument tokenizer: tokens, @ quotes, escape pairs, and what a token may hold.
#include "commands/arguments.h"

#include "platform/code_page.h"

#include <algorithm>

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

// Leading blanks are dropped, and the stop character goes with the token: "@a b@ c" gives "a b"
// and leaves " c". An exhausted source and an empty quoted token "@@" both give an empty token, so
// the caller cannot tell them apart by the token alone.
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
    // Only an "@" that opens the token quotes it; in "a@b" it is an ordinary character.
    const bool quoted = source[pos] == '@';
    if (quoted) {
        ++pos;
    }
    const char stop = quoted ? '@' : ' ';
    while (pos < source.size()) {
        const char c = source[pos];
        // Pairs are tested before the stop character, so that "\@" inside a quoted token adds an
        // "@" instead of ending it. A backslash that begins no pair, or is the last byte, falls
        // through and is kept as it stands.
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
        if (c == stop) {
            source.erase(0, pos);
            return;
        }
        token += c;
        if (marks != nullptr) {
            marks->push_back(false);
        }
    }
    // No stop character was found: the token, even one with an unclosed quote, took all the rest.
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
        std::size_t start = source.find_first_not_of(' ');
        // NextToken reports no position, so it is worked out here before the call shortens source.
        // For "ab @c d@" the first call consumes 3 bytes; the second finds its text at 1 in what
        // is left, so it starts at 3 + 1 = 4. With no token left, the position is the end of the
        // text.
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

namespace {

std::vector<std::string> CutBytes(const ArgumentShape& shape, const char* args, std::vector<CutToken>* record,
                                  std::string* ignored)
{
    TokenCutter cutter(args, record);
    std::vector<std::string> tokens;
    tokens.reserve(shape.count);
    for (std::size_t i = 0; i < shape.count; ++i) {
        // Runs for each entry of the shape even once the text has run out, so callers such as
        // CutAppendArguments can index the result without checking its size.
        tokens.push_back(cutter.Next(shape.tokens[i].escapes == Escapes::On));
    }
    if (ignored != nullptr) {
        *ignored = cutter.Rest();
    }
    return tokens;
}

std::size_t Utf8Length(unsigned char lead)
{
    return lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

// A token cut from the UTF-8 form of the text, as its bytes in the code
// page: each character beyond ASCII takes its own length there, and no
// escape pair makes one.
CutToken InCodePage(const CutToken& cut, const std::string& utf8Text)
{
    CutToken token;
    token.text = Utf8ToAnsi(cut.text);
    // The start follows a blank, an "@" or nothing, so the prefix ends between characters and can
    // be converted alone. The length of the converted prefix is the position in code page bytes.
    token.start = Utf8ToAnsi(utf8Text.substr(0, cut.start)).size();
    for (std::size_t at = 0; at < cut.text.size();) {
        const std::size_t length = std::min(Utf8Length(static_cast<unsigned char>(cut.text[at])), cut.text.size() - at);
        if (length == 1) {
            token.fromEscape.push_back(cut.fromEscape[at]);
        } else {
            // One mark for each byte the character has in the code page, which keeps fromEscape in
            // step with text.
            token.fromEscape.insert(token.fromEscape.end(), Utf8ToAnsi(cut.text.substr(at, length)).size(), false);
        }
        at += length;
    }
    return token;
}

} // namespace

std::string ShellTextRefusal(const std::string& text)
{
    std::string utf8;
    if (!AnsiIsDoubleByte() || AnsiToUtf8Exact(text, utf8)) {
        return std::string();
    }
    return "The bang's text is not valid in the code page " + std::to_string(AnsiCodePage()) +
           ": a byte that begins a character lacks the byte that completes it.";
}

std::vector<std::string> CutTokens(const ArgumentShape& shape, const char* args, std::vector<CutToken>* record,
                                   std::string* ignored, std::string* refusal)
{
    const std::string text = args != nullptr ? args : "";
    if (refusal != nullptr) {
        *refusal = ShellTextRefusal(text);
    }
    if (!AnsiIsDoubleByte()) {
        return CutBytes(shape, text.c_str(), record, ignored);
    }
    // Every byte of a UTF-8 character beyond ASCII is 0x80 or above, so NextToken can go on
    // comparing single bytes.
    const std::string utf8 = AnsiToUtf8(text);
    std::vector<CutToken> cuts;
    std::string rest;
    std::vector<std::string> tokens = CutBytes(shape, utf8.c_str(), record != nullptr ? &cuts : nullptr, &rest);
    for (std::string& token : tokens) {
        token = Utf8ToAnsi(token);
    }
    if (record != nullptr) {
        for (const CutToken& cut : cuts) {
            // The positions in cuts count bytes of the whole UTF-8 text, so that text is needed to
            // convert them.
            record->push_back(InCodePage(cut, utf8));
        }
    }
    if (ignored != nullptr) {
        *ignored = Utf8ToAnsi(rest);
    }
    return tokens;
}

std::string InCharacters(const std::string& text, std::string (*f)(const std::string&))
{
    if (!AnsiIsDoubleByte()) {
        return f(text);
    }
    return Utf8ToAnsi(f(AnsiToUtf8(text)));
}

bool HasRole(const ArgumentShape& shape, TokenRole role)
{
    // Stops at count, not at the array's end: unused entries are zero-initialized and would read
    // as FileName, even in NO_ARGUMENTS.
    for (std::size_t i = 0; i < shape.count; ++i) {
        if (shape.tokens[i].role == role) {
            return true;
        }
    }
    return false;
}
