// The decoded node: its kinds, its fields, and what each kind means that
// does not shape the walk through a program. The strategies and the
// analysis handle the structure kinds (the end, a choice, the repeats, the
// group marks, and the two that report damage) each in its own way; the
// others they reach only through this file, which says of each:
//
//  - an assertion takes no byte and holds at some positions of a subject:
//    `holds` tells whether it holds at a position; `only_at_first` and
//    `only_at_nul` tell the passes that reason without a subject's bytes
//    (the analysis, the backward pass) where it can hold at all. An
//    assertion that is neither they take as holding anywhere, which only
//    rules out less;
//  - a byte node takes one byte at each of its states, in a row: `states`
//    counts them, and `bytes` is the class of bytes that a state takes, one
//    byte or a table of the program.
//
// A strategy's switch routes these kinds to their functions through the
// lists REGEXP_ASSERTION_KINDS and REGEXP_BYTE_KINDS (node_kinds.h, made
// from the kinds' meanings), one case per kind, so
// that a step knows its kind when it is compiled and costs no more than a
// case written out by hand; the passes that are not hot ask
// visit_meaning.
#pragma once

#include "regexp/node_kinds.h"
#include "regexp/scan.h"

#include <cassert>
#include <cstddef>
#include <cstdint>

namespace regexp_internal {

// Decoded node kinds, D_END = 0 and on in the order of node_kinds.h. The
// pass-through nodes of the byte program (D_PASS) are resolved away.
enum : std::uint8_t {
#define REGEXP_D_KIND(X, Name, Meaning) D_##Name,
    REGEXP_DECODED_KINDS(REGEXP_D_KIND, )
#undef REGEXP_D_KIND
};

// The states of the strategies: every node is one, at its own index. A
// D_PLUS has a second state, after its first repeat, and a byte node one
// for each byte after its first (a D_LITERAL's), which the backtrackers take
// in one step and the other strategies one by one.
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
    // A byte node of more than one state: the number of its second state;
    // the others follow it.
    std::int32_t later_states = -1;
    // Facts. D_CHOICE: the way bytes of `way` and of `next_way`, as tables
    // (index 0: the NUL); -1: not known, any byte may go on.
    std::int32_t way_table = -1;
    std::int32_t next_way_table = -1;
};

// An assertion: `holds` tells whether it holds at p in the subject that
// begins at text; `only_at_first` and `only_at_nul` tell the passes that
// reason without a subject where it can hold at all.
template <std::uint8_t Kind>
struct Assertion;

template <>
struct Assertion<D_LINE_START> {
    static constexpr bool only_at_first = true;
    static constexpr bool only_at_nul = false;
    static bool holds(const Byte* text, const Byte* p) { return p == text; }
};

template <>
struct Assertion<D_LINE_END> {
    static constexpr bool only_at_first = false;
    static constexpr bool only_at_nul = true;
    static bool holds(const Byte*, const Byte* p) { return *p == 0; }
};

// The arrays of a program that its nodes' operands lie in, as a strategy
// keeps them at hand.
struct Operands {
    const std::uint8_t* tables;
    const Byte* texts;

    const std::uint8_t* table(std::int32_t index) const { return tables + 256 * static_cast<std::size_t>(index); }
};

// The bytes that a state takes: `byte` when `table` is -1, otherwise the
// members of that table.
struct ByteClass {
    Byte byte;
    std::int32_t table;
};

template <std::uint8_t Kind>
struct ByteNode;

template <>
struct ByteNode<D_SET> {
    static std::int32_t states(const Node&) { return 1; }
    static ByteClass bytes(const Operands&, const Node& node, std::int32_t) { return {0, node.table}; }
};

template <>
struct ByteNode<D_CHAR> {
    static std::int32_t states(const Node&) { return 1; }
    static ByteClass bytes(const Operands&, const Node& node, std::int32_t) { return {node.byte, -1}; }
};

template <>
struct ByteNode<D_LITERAL> {
    static std::int32_t states(const Node& node) { return node.length; }
    static ByteClass bytes(const Operands& operands, const Node& node, std::int32_t state) {
        return {operands.texts[node.text + state], -1};
    }
};

// Whether c is one of the bytes of the class.
inline bool in_class(const Operands& operands, ByteClass bytes, Byte c) {
    return bytes.table < 0 ? c == bytes.byte : operands.table(bytes.table)[c] != 0;
}

// Whether state `state` of a byte node of kind Kind takes c.
template <std::uint8_t Kind>
inline bool takes(const Operands& operands, const Node& node, std::int32_t state, Byte c) {
    return in_class(operands, ByteNode<Kind>::bytes(operands, node, state), c);
}

// The position after the bytes that all the states of a byte node take
// from p, or null where one of them does not take its byte. Since no class
// holds the NUL, none of them reads past the subject's end.
template <std::uint8_t Kind>
inline const Byte* take_bytes(const Operands& operands, const Node& node, const Byte* p) {
    const std::int32_t states = ByteNode<Kind>::states(node);
    for (std::int32_t state = 0; state < states; ++state)
        if (!takes<Kind>(operands, node, state, p[state])) return nullptr;
    return p + states;
}

// Calls on_assertion(Assertion<Kind>()) for an assertion of kind Kind and
// on_byte_node(ByteNode<Kind>()) for a byte node; false, and neither, for a
// structure kind.
template <typename OnAssertion, typename OnByteNode>
inline bool visit_meaning(std::uint8_t kind, OnAssertion on_assertion, OnByteNode on_byte_node) {
#define REGEXP_VISIT_CASE(visit, Meaning, kind) \
    case kind: \
        visit(Meaning<kind>()); \
        return true;
#define REGEXP_ASSERTION_CASE(kind) REGEXP_VISIT_CASE(on_assertion, Assertion, kind)
#define REGEXP_BYTE_NODE_CASE(kind) REGEXP_VISIT_CASE(on_byte_node, ByteNode, kind)
    switch (kind) {
        REGEXP_ASSERTION_KINDS(REGEXP_ASSERTION_CASE)
        REGEXP_BYTE_KINDS(REGEXP_BYTE_NODE_CASE)
        default:
            return false;
    }
#undef REGEXP_BYTE_NODE_CASE
#undef REGEXP_ASSERTION_CASE
#undef REGEXP_VISIT_CASE
}

// The number of states of a byte node; 0 for a node of any other kind.
inline std::int32_t byte_states(const Node& node) {
    std::int32_t states = 0;
    visit_meaning(node.op, [](auto) {}, [&](auto kind) { states = kind.states(node); });
    return states;
}

// The class of bytes that state `state` of byte node `node` takes.
inline ByteClass byte_class(const Operands& operands, const Node& node, std::int32_t state) {
    ByteClass bytes{0, -1};
    [[maybe_unused]] bool byte_node = false;
    visit_meaning(node.op, [](auto) {}, [&](auto kind) {
        bytes = kind.bytes(operands, node, state);
        byte_node = true;
    });
    assert(byte_node);
    return bytes;
}

}  // namespace regexp_internal
