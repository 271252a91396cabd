// A second, independent reading of the pattern dialect, written from the
// language's rules rather than from the engine's code. The differential test
// and the fuzz targets hold the engine to it: whether a pattern compiles and
// with which message it is refused, how many groups it has, which search
// hints the compiler must derive, and what the pattern means in PCRE2 syntax.
// It models what matches, not how the engine stores it: the one refusal it
// cannot tell, a program too big for the engine ("regexp too big"), is left
// to too_big_is_plausible.
#pragma once

#include <string>

struct DialectReading {
    bool ok = false;
    std::string error;  // the engine's message when the pattern is refused

    int groups = 0;
    // The same pattern for PCRE2, to be compiled with PCRE2_DOTALL and
    // without UTF: every literal and set member is written as a byte.
    std::string pcre2;

    char start_char = 0;
    bool anchored = false;
    bool has_must = false;
    std::string must_text;
};

// The pattern ends at its first NUL, as a C string would.
DialectReading read_pattern(const std::string& pattern);

// Whether the engine may refuse a pattern that the dialect accepts as too
// big for its program, which holds less than 32767 bytes: only a long one
// can be, since no three bytes of a pattern stand for more than a range of
// every byte in a set, 255 bytes of program.
bool too_big_is_plausible(const std::string& pattern);

// Whether a search of the subject runs at least one attempt, and so clears
// the tables, going by the three hints alone: the required text must occur,
// and without an anchor a start character must occur too. When it runs
// none, the tables keep the previous search's results; the engine's own
// further search aids must not change which of the two happens.
bool runs_an_attempt(const DialectReading& reading, const std::string& subject);

// A C string literal for the bytes, so that a failing case can be pasted
// into a test or a shell.
std::string quoted(const std::string& bytes);
