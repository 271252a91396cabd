#pragma once

#include <string>

// Cuts the next token off the front of source, in place: blanks separate
// tokens, "@" quotes one, and with escapes on five backslash pairs stand
// for "$", the double quote, "@", "!" and ";".
void NextToken(std::string& source, std::string& token, bool escapes);
