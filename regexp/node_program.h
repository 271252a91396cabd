// The node program: the byte form of a pattern that the compiler writes into
// the record's `code` and that regsub and a search check for its magic byte.
// A search runs it only through its decoded form (regexp/program.h).
//
// Byte 0 is PROGRAM_MAGIC. From byte 1 on, nodes follow one another without
// gaps: first the top-level OP_ALTERNATIVE, last the OP_END. Every node is
//
//   byte 0      its kind, one of the OP_ codes below;
//   bytes 1, 2  its link to its successor: an unsigned 16-bit distance in
//               bytes, high byte first; 0 when the node has no successor;
//   bytes 3...  its operand, for the kinds that have one.
//
// The successor lies `link` bytes after the node, except for OP_LOOP_BACK,
// whose successor lies `link` bytes before it: the one backward link, which
// closes the loop of a "*" or "+" on a group (a one-character atom gets an
// OP_STAR or OP_PLUS instead). A program stays below 32767 bytes, so every
// link fits.
//
// Operands. OP_LITERAL: its text, at least one byte, then a NUL. OP_IN_SET
// and OP_NOT_IN_SET: the member bytes in the order the pattern adds them,
// duplicates included, then a NUL. OP_ALTERNATIVE: the first node of its way,
// right after its header; the link leads to the next way's OP_ALTERNATIVE,
// or from the last way on to what follows the choice, so an OP_ALTERNATIVE
// whose successor is no OP_ALTERNATIVE offers no choice. OP_STAR and
// OP_PLUS: the node they repeat, right after their header, with a link of 0:
// OP_ANY, a set, or a one-byte OP_LITERAL. A group's number n is part of its
// two kinds: OP_GROUP_START + n and OP_GROUP_END + n, 1 <= n <= 9. No other
// code occurs in a program.
#pragma once

#include "regexp/node_kinds.h"
#include "regexp/regexp.h"

#include <cstddef>

constexpr unsigned char PROGRAM_MAGIC = 0x9C;

// OP_END = 0, OP_LINE_START = 1, ...: the codes of node_kinds.h.
enum : unsigned char {
#define REGEXP_OP_CODE(X, Name, Code, Operand, Lowering, Decoded) OP_##Name = Code,
    REGEXP_PROGRAM_KINDS(REGEXP_OP_CODE, )
#undef REGEXP_OP_CODE
};

// The distance that a node's link holds; 0: no successor.
inline int link_of(const unsigned char* node) { return (node[1] << 8) | node[2]; }

inline void set_link(unsigned char* node, std::ptrdiff_t distance) {
    node[1] = static_cast<unsigned char>((distance >> 8) & 0xFF);
    node[2] = static_cast<unsigned char>(distance & 0xFF);
}

// The successor of a node, or null when it has none (and for the compiler's
// sizing mark, which stands for a node not written yet).
const unsigned char* next_node(const unsigned char* node);
inline unsigned char* next_node(unsigned char* node) {
    return const_cast<unsigned char*>(next_node(static_cast<const unsigned char*>(node)));
}

namespace regexp_internal {

// The record's program. `code` is declared with one byte, and the program
// runs past it to the end of the record's block, so it is addressed from the
// record rather than indexed as that array.
inline unsigned char* code_of(regexp* record) {
    return reinterpret_cast<unsigned char*>(record) + offsetof(regexp, code);
}
inline const unsigned char* code_of(const regexp* record) {
    return reinterpret_cast<const unsigned char*>(record) + offsetof(regexp, code);
}

}  // namespace regexp_internal
