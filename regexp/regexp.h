// The pattern engine: a small classic regular-expression dialect compiled to
// a node program and run by a backtracking matcher with a guaranteed bound
// of work. "_" is the end anchor, "$" is an ordinary character. Its parts,
// its own words and what to change to add an operator: regexp/program.h.
//
// Threads. A compiled record serves one search at a time: every search
// writes the record's two tables, and the first one also builds the decoded
// program and the working memory that the record keeps for later searches.
// regsub reads the tables, so it must not overlap a search of its record
// either, and an error handler must not search the record whose search
// reported to it. Different records share nothing: compiles, and searches of
// different records, may run on several threads at once. The error hook is
// one for the whole process: set it before other threads compile or search,
// and let it be callable from several threads at once if they do.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

constexpr int SUBMATCH_SLOTS = 10;

// Whether the dialect gives c a meaning of its own; every other byte but NUL
// stands for itself, and a backslash before any character makes it
// ordinary. The compiler holds the one list of them, beside the parser that
// reads them.
bool regexp_is_special(char c);

// A compiled pattern, one heap block with its node program. Slot 0 of the
// tables is the whole match of the last successful search, slot n the text
// of group n; null where unset. The three hints describe every match:
// `anchored`, it begins at the subject's first position; `start_char`
// (nonzero), it begins with that byte; `must_text` (non-null, `must_length`
// bytes, pointing into the program), the subject contains that text.
struct regexp {
    const char* match_start[SUBMATCH_SLOTS];
    const char* match_end[SUBMATCH_SLOTS];
    char start_char;
    char anchored;
    const char* must_text;
    std::int32_t must_length;
    unsigned char code[1];  // the node program (regexp/node_program.h); the block extends past it
};

struct RegexpFree {
    void operator()(regexp* record) const noexcept;
};
using RegexpPtr = std::unique_ptr<regexp, RegexpFree>;

// An optional extra: every engine error, of a compile or of a search, is
// also passed to error_handler when one is installed. Callers learn a
// compile's reason from regexp_compile instead; the hook is one for the
// whole process, so swapping it around a call is not safe beside other
// threads.
using RegexpErrorHandler = void (*)(const char* message);
extern RegexpErrorHandler error_handler;

// Flags of regexp_compile.
enum : unsigned {
    // The pattern and every subject are valid UTF-8: "." and a set stand
    // for one whole character, a set may hold characters beyond ASCII, and
    // an operator or a backslash takes the whole character before or after
    // it. Without it every byte is a character.
    REGEXP_CHARACTERS = 1,
};

// Null when the pattern does not compile; `error`, when given, then holds
// the reason (the engine's message, which callers and tests match byte for
// byte), and is left as it was after a compile that succeeds.
RegexpPtr regexp_compile(const char* pattern, std::string* error = nullptr, unsigned flags = 0);

// The length of the record's node program in bytes, its magic byte first.
std::int32_t regexp_program_size(const regexp* record);

// How many groups the pattern has, 0 to SUBMATCH_SLOTS - 1: the tables'
// slots 1 to that number are the ones a match can set.
int regexp_group_count(const regexp* record);

// 1 when the NUL-terminated subject holds a match; the record's two tables
// then describe it. A null record or subject answers 0. After 0 the tables
// are cleared, except that they keep the previous results when the search
// was refused or the hints alone rule out every attempt: the subject lacks
// must_text, or, without an anchor, start_char.
int regexp_execute(regexp* record, const char* subject);

// regexp_execute on the subject up to its first NUL or its `length`-th
// byte, whichever comes first; it reads no byte past `length`. A caller
// that holds a NUL after its subject gives it within the length (the
// subject's size + 1): the search then runs on the bytes in place, with
// nothing to measure or copy, where a subject without a NUL in reach is
// searched on a copy that has one.
int regexp_execute_n(regexp* record, const char* subject, std::size_t length);

// For a caller that keeps many subjects in one buffer and searches each on
// its own, wherever they begin and end: a position in [from, end], end when
// no subject in [from, end) can hold a match, such that no subject that lies
// wholly in [from, answer) holds one as regexp_execute sees it (up to its
// first NUL). The caller searches the subject that holds the answer and asks
// again after it. It neither reads nor writes the tables, and a null record
// answers end.
const char* regexp_first_candidate(regexp* record, const char* from, const char* end);

// 0 when no subject whose first byte, as regexp_execute sees it, is `first`
// (NUL: an empty subject) can hold a match; 1 when one may. A null record
// answers 0.
int regexp_may_begin_with(regexp* record, char first);

// Expands the template from the record's last successful search into dest,
// which is replaced and grows as needed.
void regsub(const regexp* record, const char* source, std::string& dest);
