// The engine in brief. The compiler (regexp/compile.cpp) writes a pattern
// as the node program of regexp/node_program.h, the byte form that a record
// keeps. The first search lowers it to the array of nodes below
// (regexp/program.cpp), and the analysis (regexp/analysis.cpp) writes the
// nodes' facts into it and derives the search aids, once, for every
// strategy. A search (regexp/execute.cpp) applies the prefilters and runs
// the strategies: plain and marked backtracking (regexp/backtrack.cpp), the
// simulation (regexp/simulate.cpp) and the backward pass
// (regexp/leftmost.cpp), each opening with its order and its bound of work.
// regexp/candidate.cpp serves a caller with many subjects in one buffer,
// regexp/regsub.cpp expands templates.
//
// The engine's own words:
//  - state: a node at a position of the subject (a "+" after its first
//    repeat and a literal past its first byte are states of their own);
//  - way: one of the alternatives of a choice, `way` the one tried first
//    and `next_way` where the choice goes on when it fails; a way's bytes
//    are the bytes it can go on with at a position (index 0: the NUL);
//  - join: a node that more than one node goes on to (the program's start
//    counting as one), or a repeat; marking the states of the joins alone
//    bounds the backtracker;
//  - single end: a repeat whose run can lead to a match only from its
//    longest end, since the continuation cannot begin with a repeated byte
//    (SINGLE_END_DISJOINT) or succeeds at once (SINGLE_END_ALWAYS), so that
//    no shorter end is tried;
//  - must: what every matching subject contains: the record's must_text,
//    and the must run that the analysis finds on the forced path (the nodes
//    that every way from the start to the end passes).
//
// Adding an operator. One that the existing node kinds can express is
// taught to the compiler alone. One that needs a node kind of its own is
// taught, and nowhere else, to:
//  1. the compiler: its byte code (regexp/node_program.h) and how a pattern
//     writes it (regexp/compile.cpp);
//  2. the lowering: its decoded kind (below) and its decoding
//     (regexp/program.cpp);
//  3. the analysis: what it takes first (first_bytes) and the facts it has
//     (regexp/analysis.cpp);
//  4. each strategy's step: the backtrackers' take_node
//     (regexp/backtracker.h), regexp/simulate.cpp and regexp/leftmost.cpp.
//
// The decoded program: links are indexes into the array; -1 where a node
// has no such link, and node 0 stands for every missing successor of a
// damaged program.
#pragma once

#include <cstddef>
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
    D_CHOICE,   // try `way`, then `next_way`
    D_STAR,
    D_PLUS,
    D_GROUP_START,
    D_GROUP_END,
    D_BAD_KIND,     // a byte the node program never holds
    D_BROKEN_LINK,  // a successor that is missing
};

// The states of the strategies: every node is one, at its own index. A
// D_PLUS has a second state, after its first repeat, and a D_LITERAL one
// for each byte after its first, which only the simulation steps through.
//
// The lowering (regexp/program.cpp) writes what a node is and where it
// lies; its facts, what it means for a match, are written once by the
// analysis (regexp/analysis.cpp) and read by every strategy.
struct Node {
    std::uint8_t op = D_BROKEN_LINK;
    std::uint8_t slot = 0;         // D_GROUP_START, D_GROUP_END: the group number
    std::uint8_t byte = 0;         // D_CHAR: the byte
    std::uint8_t uncountable = 0;  // D_STAR, D_PLUS: the repeated node is none that a repeat can count
    std::uint8_t repeats_any = 0;  // D_STAR, D_PLUS: the repeated node is every byte but NUL
    // The node it goes on to when it passes (a choice: its first way) is
    // the one after it in the array.
    std::uint8_t follows = 0;
    // Facts. D_STAR, D_PLUS: the byte the continuation must begin with; 0: any.
    std::uint8_t lookahead = 0;
    // D_STAR, D_PLUS: a single end (see the engine's words in
    // regexp/program.h); SINGLE_END_ALWAYS when the continuation succeeds at
    // once, SINGLE_END_DISJOINT when it cannot begin with a repeated byte.
    std::uint8_t single_end = 0;
    // A join: marking the states of these alone bounds the backtracker
    // (regexp/backtrack.cpp).
    std::uint8_t joins = 0;
    std::int32_t next = -1;        // the successor
    std::int32_t way = -1;         // D_CHOICE: the first node of this way
    std::int32_t next_way = -1;    // D_CHOICE: where the choice goes on when this way fails
    std::int32_t table = -1;       // D_SET, D_STAR, D_PLUS: the table of the bytes it takes
    std::int32_t text = 0;         // D_LITERAL: offset of the text in Program::texts
    std::int32_t length = 0;       // D_LITERAL: length of the text
    std::int32_t repeating_state = -1;  // D_PLUS: its state after the first repeat
    std::int32_t literal_states = -1;   // D_LITERAL: the state of its second byte; the later bytes' follow
    // Facts. D_CHOICE: the way bytes of `way` and of `next_way`, as tables
    // (index 0: the NUL); -1: not known, any byte may go on.
    std::int32_t way_table = -1;
    std::int32_t next_way_table = -1;
};

struct Program {
    std::vector<Node> nodes;
    std::vector<std::uint8_t> tables;  // 256 bytes per table, 1 = member
    std::vector<unsigned char> texts;  // the texts of D_LITERAL nodes
    std::int32_t start = 0;            // node the program begins with
    int groups = 0;                    // highest group number in the program
    std::int32_t backtrack_states = 0;   // the nodes and the D_PLUS states after a first repeat
    std::int32_t simulation_states = 0;  // those and the D_LITERAL states after the first byte

    const std::uint8_t* table(std::int32_t index) const {
        return tables.data() + 256 * static_cast<std::size_t>(index);
    }
};

enum : std::uint8_t { SINGLE_END_DISJOINT = 1, SINGLE_END_ALWAYS = 2 };

// Lowers the node program of `size` bytes at `code`; never fails (damaged
// parts become nodes that report when a search reaches them). The nodes'
// facts are left for the analysis.
Program lower_program(const unsigned char* code, std::int32_t size);

// What a visit of walk_program answers: go on to the node's successors,
// leave them, or end the whole walk.
enum class Walk { FOLLOW, LEAVE, STOP };

// Visits every node that can be reached from `from` without passing
// `avoid` (-1: none), each once, depth first. True when a visit ended the
// walk.
template <typename Visit>
bool walk_program(const Program& program, std::int32_t from, std::int32_t avoid, Visit visit) {
    std::vector<char> seen(program.nodes.size(), 0);
    std::vector<std::int32_t> work{from};
    while (!work.empty()) {
        const std::int32_t index = work.back();
        work.pop_back();
        if (index < 0 || index == avoid || seen[static_cast<std::size_t>(index)]) continue;
        seen[static_cast<std::size_t>(index)] = 1;
        const Node& node = program.nodes[static_cast<std::size_t>(index)];
        const Walk next = visit(node);
        if (next == Walk::STOP) return true;
        if (next == Walk::LEAVE) continue;
        work.push_back(node.next);
        work.push_back(node.way);
        work.push_back(node.next_way);
    }
    return false;
}

}  // namespace regexp_internal
