// The engine in brief. The compiler (regexp/compile.cpp) writes a pattern
// as the node program of regexp/node_program.h, the byte form that a record
// keeps. The first search lowers it to the array of nodes below
// (regexp/program.cpp; a node, its kinds and what each kind means:
// regexp/node.h), and the analysis (regexp/analysis.cpp) writes the nodes'
// facts into it and derives the search aids, once, for every strategy. A
// search (regexp/execute.cpp) applies the prefilters and runs the
// strategies: plain and marked backtracking (regexp/backtrack.cpp), the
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
//    that every way from the start to the end passes);
//  - assertion, byte node: the kinds that regexp/node.h gives a meaning.
//
// Adding an operator. One that the existing kinds can express is taught to
// the compiler alone, regexp/compile.cpp: a class such as \d is a set, "?"
// a choice with an empty way, a counted repeat its copies in a row. One
// that needs a kind of its own, an assertion (a word boundary, say) or a
// byte node, is taught to four files and no others:
//  1. regexp/node_kinds.h: its row in each list, its byte code and operand,
//     DIRECT when it takes no operand, and its decoded kind with its
//     meaning; from these come its OP_ code, its D_ kind, its place in
//     REGEXP_ASSERTION_KINDS or REGEXP_BYTE_KINDS, its decoding (for a kind
//     without an operand) and the compile fuzzer's knowledge of it;
//  2. regexp/compile.cpp: how a pattern writes it (a character it makes
//     special joins the compiler's SPECIALS, which the commands' literal
//     escaping reads through regexp_is_special);
//  3. regexp/node.h: what it means: for an assertion `holds`,
//     `only_at_first` and `only_at_nul`; for a byte node `states` and
//     `bytes`;
//  4. tests/support/dialect.cpp: the tests' own model of the dialect, so
//     that the differential test and the fuzzers hold it to PCRE2.
// One with an operand is decoded by hand in regexp/program.cpp, into the
// fields of Node it keeps its operand in if a byte, a table, a text and a
// number do not serve.
// The strategies, the analysis and the search aids take it from there. An
// operator that changes how a program is walked (another way to repeat or
// to choose, a reference back to a group) is a structure kind, which every
// strategy and the analysis handle in their own way: it touches them all.
// The strategies name D_CHAR and D_LITERAL in a few speed paths of their
// own (a byte after a repeat's run, a program's first literal), which a new
// kind does without.
//
// The decoded program: links are indexes into the array; -1 where a node
// has no such link, and node 0 stands for every missing successor of a
// damaged program.
#pragma once

#include "regexp/node.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace regexp_internal {

struct Program {
    std::vector<Node> nodes;
    std::vector<std::uint8_t> tables;  // 256 bytes per table, 1 = member
    std::vector<unsigned char> texts;  // the texts of D_LITERAL nodes
    std::int32_t start = 0;            // node the program begins with
    int groups = 0;                    // highest group number in the program
    std::int32_t backtrack_states = 0;   // the nodes and the D_PLUS states after a first repeat
    std::int32_t simulation_states = 0;  // those and the states of byte nodes after their first

    const std::uint8_t* table(std::int32_t index) const {
        return tables.data() + 256 * static_cast<std::size_t>(index);
    }
    Operands operands() const { return Operands{tables.data(), texts.data()}; }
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
