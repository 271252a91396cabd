// The decoded program: a record's node program lowered to an array of nodes
// that the strategies run (regexp/program.cpp). A node's links are indexes
// into the array, -1 for none; node 0 stands for every missing successor.
#pragma once

#include <cstdint>
#include <vector>

namespace regexp_internal {

// Decoded node kinds. Pass-through nodes of the byte program (OP_EMPTY,
// OP_LOOP_BACK, an OP_ALTERNATIVE without a second way) are resolved away.
enum : std::uint8_t {
    D_END,
    D_LINE_START,
    D_LINE_END,
    D_SET,      // one byte of a 256-entry table (NUL is never a member)
    D_CHAR,     // one literal byte
    D_LITERAL,  // a literal of two or more bytes
    D_CHOICE,   // try `operand`, then the alternative `other`
    D_STAR,
    D_PLUS,
    D_GROUP_START,
    D_GROUP_END,
    D_BAD_KIND,     // a byte the node program never holds
    D_BROKEN_LINK,  // a successor that is missing
};

struct Node {
    std::uint8_t op = D_BROKEN_LINK;
    std::uint8_t slot = 0;     // group number for group nodes
    std::uint8_t ch = 0;       // D_CHAR byte; lookahead byte of D_STAR/D_PLUS
    std::uint8_t foulup = 0;   // D_STAR/D_PLUS whose operand is no repeatable node
    std::uint8_t any = 0;      // D_STAR/D_PLUS over every byte but NUL
    std::int32_t next = -1;    // successor
    std::int32_t operand = -1; // D_CHOICE: first node of this way
    std::int32_t other = -1;   // D_CHOICE: the next way, -1 when this is the last
    std::int32_t set = -1;     // D_SET, D_STAR, D_PLUS: table index
    std::int32_t literal = 0;  // D_LITERAL: offset of the text in Program::texts
    std::int32_t length = 0;   // D_LITERAL: length of the text
    std::int32_t srow = -1;    // D_PLUS: memo row of its "more repeats" state
    std::int32_t sim_id = -1;  // D_LITERAL: simulation state of its second byte
};

// A record's program in decoded form.
struct Program {
    std::vector<Node> nodes;
    std::vector<std::uint8_t> tables;  // 256 bytes per set, 1 = member
    std::vector<unsigned char> texts;  // the texts of D_LITERAL nodes
    std::int32_t start = 0;            // node the program begins with
    int groups = 0;                    // highest group number in the program
    std::int32_t memo_rows = 0;        // nodes + extra rows for D_PLUS
    std::int32_t sim_states = 0;       // memo rows + one per literal byte after the first

    std::vector<std::int32_t> repeat_nodes;  // every D_STAR and D_PLUS
};

// Lowers the node program of `size` bytes at `code`; never fails (damaged
// parts become nodes that report when a search reaches them).
Program lower_program(const unsigned char* code, std::int32_t size);

}  // namespace regexp_internal
