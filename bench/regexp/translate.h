// Rewrites a pattern of the engine's dialect into the syntax of a peer
// engine so that both accept the same lines: "_" is the end of the subject,
// "$" is an ordinary character, a backslash makes the next byte ordinary, and
// sets keep exactly their member bytes.
#pragma once

#include <string>

enum class Dialect { Pcre2, Re2, Posix, Ecma };

// False when the pattern cannot be followed (an unclosed set, a bad range, a
// trailing backslash); the engine itself refuses those too.
bool translate_pattern(const std::string& pattern, Dialect dialect, std::string& out);

// The pattern with control bytes shown as \t or \xHH, for tables.
std::string printable(const std::string& text);
