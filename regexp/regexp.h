// The pattern engine: a small classic regular-expression dialect compiled to
// a node program and run by a backtracking matcher with a guaranteed bound
// of work. "_" is the end anchor, "$" is an ordinary character.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

constexpr int SUBMATCH_SLOTS = 10;
constexpr unsigned char PROGRAM_MAGIC = 0x9C;

enum : unsigned char {
    OP_END = 0,
    OP_LINE_START = 1,
    OP_LINE_END = 2,
    OP_ANY = 3,
    OP_IN_SET = 4,
    OP_NOT_IN_SET = 5,
    OP_ALTERNATIVE = 6,
    OP_LOOP_BACK = 7,
    OP_LITERAL = 8,
    OP_EMPTY = 9,
    OP_STAR = 10,
    OP_PLUS = 11,
    OP_GROUP_START = 20,  // + group number 1..9
    OP_GROUP_END = 30,    // + group number 1..9
};

enum : int {
    FLAG_NONEMPTY = 1,
    FLAG_SINGLE_CHAR = 2,
    FLAG_SKIPPABLE_START = 4,
};

struct regexp {
    const char* match_start[SUBMATCH_SLOTS];
    const char* match_end[SUBMATCH_SLOTS];
    char start_char;
    char anchored;
    const char* must_text;
    std::int32_t must_length;
    unsigned char code[1];  // the node program; the block extends past it
};

struct RegexpFree {
    void operator()(regexp* record) const noexcept;
};
using RegexpPtr = std::unique_ptr<regexp, RegexpFree>;

// Every engine error goes through regexp_error, which calls error_handler
// when one is installed and is silent otherwise.
using RegexpErrorHandler = void (*)(const char* message);
extern RegexpErrorHandler error_handler;
void regexp_error(const char* message);

// Returns null (after reporting) when the pattern does not compile.
RegexpPtr regexp_compile(const char* pattern);

// 1 when the NUL-terminated subject holds a match; the record's two tables
// then describe it. A null record or subject answers 0.
int regexp_execute(regexp* record, const char* subject);

// Expands the template from the record's last successful search into dest,
// which is replaced and grows as needed.
void regsub(const regexp* record, const char* source, std::string& dest);

// The successor of a node, or null when it has none.
const unsigned char* next_node(const unsigned char* node);
inline unsigned char* next_node(unsigned char* node) {
    return const_cast<unsigned char*>(next_node(static_cast<const unsigned char*>(node)));
}
