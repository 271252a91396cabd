#pragma once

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
