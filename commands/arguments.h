#pragma once

#include <cstddef>
#include <string>
#include <vector>

// For each byte of a token, whether an escape pair produced it: what a
// user needs to see when a text reads differently from what was typed.
using EscapeMarks = std::vector<bool>;

// Cuts the next token off the front of source, in place: blanks separate
// tokens, "@" quotes one, and with escapes on five backslash pairs stand
// for "$", the double quote, "@", "!" and ";". marks, when given, receives
// the token's escape marks.
void NextToken(std::string& source, std::string& token, bool escapes, EscapeMarks* marks = nullptr);

// A token as a command cut it, kept to show how an argument text was read.
struct CutToken {
    std::string text;
    EscapeMarks fromEscape;
    // Where the token's first byte stands in the argument text (after the
    // "@" of a quoted token); each byte takes one character there, or two
    // when an escape pair made it.
    std::size_t start = 0;
};

// Cuts an argument text token by token, as NextToken does; when given a
// record, appends a copy of each token cut to it.
class TokenCutter {
public:
    explicit TokenCutter(const char* args, std::vector<CutToken>* record = nullptr);

    std::string Next(bool escapes);

    // What is left of the text after the tokens cut so far.
    const std::string& Rest() const { return source; }

private:
    std::string source;
    std::size_t consumed = 0;  // how much of the text the tokens so far took
    std::vector<CutToken>* record;
};

// What a token of a bang's argument text stands for.
enum class TokenRole { FileName, SearchText, Template, Text, VariableName, Value };

// Whether the five backslash pairs are read in the token.
enum class Escapes { Off, On };

struct TokenShape {
    TokenRole role;
    Escapes escapes;
};

// The tokens a command cuts, in order; text after the last is ignored.
struct ArgumentShape {
    TokenShape tokens[3];
    std::size_t count;
};

inline constexpr ArgumentShape APPEND_ARGUMENTS{
    {{TokenRole::FileName, Escapes::Off}, {TokenRole::Text, Escapes::On}}, 2};
inline constexpr ArgumentShape INSERT_ARGUMENTS{
    {{TokenRole::FileName, Escapes::Off}, {TokenRole::SearchText, Escapes::On}, {TokenRole::Text, Escapes::On}}, 3};
inline constexpr ArgumentShape DELETE_ARGUMENTS{
    {{TokenRole::FileName, Escapes::Off}, {TokenRole::SearchText, Escapes::On}}, 2};
inline constexpr ArgumentShape REPLACE_ARGUMENTS{
    {{TokenRole::FileName, Escapes::Off}, {TokenRole::SearchText, Escapes::On}, {TokenRole::Template, Escapes::On}},
    3};
inline constexpr ArgumentShape SAVE_VARIABLE_ARGUMENTS{
    {{TokenRole::FileName, Escapes::Off}, {TokenRole::VariableName, Escapes::Off}, {TokenRole::Value, Escapes::On}},
    3};
inline constexpr ArgumentShape NO_ARGUMENTS{{}, 0};

// The role's name as a user reads it: "file name", "search text", ...
const char* RoleName(TokenRole role);

// Cuts the shape's tokens off args in order, one string per token (empty
// where the text ran out). record, when given, receives each token as
// cut with its escape marks; ignored, when given, the text left after the
// last token.
//
// In a double-byte code page the text is cut as UTF-8, so that the second
// byte of a character is never taken for a blank, "@" or "\"; the tokens
// and the record come back in the code page, the record's positions and
// marks counted in its bytes. A text that is not valid in the code page is
// cut with its faulty bytes read as U+FFFD, for a message only: refusal,
// when given, then receives why it cannot be read exactly (and is cleared
// otherwise).
std::vector<std::string> CutTokens(const ArgumentShape& shape, const char* args,
                                   std::vector<CutToken>* record = nullptr, std::string* ignored = nullptr,
                                   std::string* refusal = nullptr);

// Why a text the shell gave is not valid in its code page, or empty.
std::string ShellTextRefusal(const std::string& text);

// f applied to the shell's text as characters: in a double-byte code page
// to the text in UTF-8, its result converted back; elsewhere to the bytes.
// For a text of whole characters that f keeps whole.
std::string InCharacters(const std::string& text, std::string (*f)(const std::string&));

// Whether one of the shape's tokens has the role.
bool HasRole(const ArgumentShape& shape, TokenRole role);
