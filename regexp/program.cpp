// Lowers a record's node program to the array form that the strategies run.
// Pass-through nodes (OP_EMPTY, OP_LOOP_BACK, an OP_ALTERNATIVE without a
// second way) are resolved into the links that lead through them, nodes that
// no way reaches are dropped, sets become 256-entry tables, and a literal
// that runs straight into another becomes one text. Every node that a
// strategy keeps state for gets its state numbers, and each path of
// successors is numbered in a row, so that a step mostly goes on to the node
// after it. What the nodes mean for a match (their facts: lookahead, single
// end, joins, way bytes) is for the analysis (regexp/analysis.cpp) to find.
//
// Lowering never fails and never changes an answer. Damaged parts of a
// program (a kind that no program holds, a link that leads out of the
// program, a text without its NUL, a repeat over a node it cannot count) are
// kept as nodes that report when a search reaches them, so a search of a
// damaged program answers and reports as the byte program would.
#include "regexp/program.h"

#include "regexp/node_program.h"
#include "regexp/regexp.h"

#include <algorithm>
#include <cstring>

namespace regexp_internal {
namespace {

constexpr std::int32_t BROKEN_NODE = 0;  // shared node for missing successors

struct Decoder {
    const unsigned char* code;
    std::int32_t size;
    Program* program;
    std::vector<std::int32_t> index_of;  // byte offset -> node, -1 if not yet decoded
    std::vector<std::int32_t> offset_of; // node -> byte offset
    std::vector<std::int32_t> pending;

    std::int32_t node_at(std::int32_t offset) {
        if (offset < 1 || offset >= size) return BROKEN_NODE;
        std::int32_t& index = index_of[static_cast<std::size_t>(offset)];
        if (index < 0) {
            index = static_cast<std::int32_t>(program->nodes.size());
            program->nodes.emplace_back();
            offset_of.push_back(offset);
            pending.push_back(index);
        }
        return index;
    }

    // Byte offset of a node's successor, or -1 when it has none.
    std::int32_t successor_offset(std::int32_t offset) const {
        if (offset + 2 >= size) return -1;
        const int link = link_of(code + offset);
        if (link == 0) return -1;
        return code[offset] == OP_LOOP_BACK ? offset - link : offset + link;
    }

    std::int32_t successor(std::int32_t offset) {
        const std::int32_t target = successor_offset(offset);
        return target < 0 ? BROKEN_NODE : node_at(target);
    }

    std::int32_t new_table() {
        program->tables.resize(program->tables.size() + 256, 0);
        return static_cast<std::int32_t>(program->tables.size() / 256 - 1);
    }

    std::uint8_t* table(std::int32_t index) { return program->tables.data() + 256 * index; }

    // Length of the NUL-terminated text at `offset`, or -1 if it runs off the program.
    std::int32_t text_length(std::int32_t offset) const {
        for (std::int32_t i = offset; i < size; ++i)
            if (code[i] == 0) return i - offset;
        return -1;
    }

    // Table of the node that a repeat node counts; -1 when it counts nothing.
    std::int32_t repeat_table(std::int32_t offset) {
        if (offset >= size) return -1;
        const unsigned char kind = code[offset];
        if (kind == OP_ANY) {
            const std::int32_t t = new_table();
            std::memset(table(t) + 1, 1, 255);
            return t;
        }
        if (kind == OP_IN_SET || kind == OP_NOT_IN_SET) return set_table(offset);
        if (kind == OP_LITERAL && offset + 3 < size) {
            const std::int32_t t = new_table();
            if (code[offset + 3] != 0) table(t)[code[offset + 3]] = 1;
            return t;
        }
        return -1;
    }

    std::int32_t set_table(std::int32_t offset) {
        const std::int32_t length = text_length(offset + 3);
        if (length < 0) return -1;
        const std::int32_t t = new_table();
        std::uint8_t* members = table(t);
        for (std::int32_t i = 0; i < length; ++i) members[code[offset + 3 + i]] = 1;
        if (code[offset] == OP_NOT_IN_SET) {
            for (int b = 0; b < 256; ++b) members[b] = static_cast<std::uint8_t>(!members[b]);
        }
        members[0] = 0;
        return t;
    }

    void decode_one(std::int32_t index) {
        const std::int32_t offset = offset_of[static_cast<std::size_t>(index)];
        Node node;
        const unsigned char kind = code[offset];
        switch (kind) {
            case OP_END:
                node.op = D_END;
                break;
#define REGEXP_DIRECT_ARM(X, Name, Code, Operand, Lowering, Decoded) REGEXP_ARM_##Lowering(Name, Decoded)
#define REGEXP_ARM_DIRECT(Name, Decoded) \
    case OP_##Name:                      \
        node.op = D_##Decoded;           \
        node.next = successor(offset);   \
        break;
#define REGEXP_ARM_BY_HAND(Name, Decoded)
            REGEXP_PROGRAM_KINDS(REGEXP_DIRECT_ARM, )
#undef REGEXP_ARM_BY_HAND
#undef REGEXP_ARM_DIRECT
#undef REGEXP_DIRECT_ARM
            case OP_ANY:
            case OP_IN_SET:
            case OP_NOT_IN_SET:
                node.table = kind == OP_ANY ? repeat_table(offset) : set_table(offset);
                node.op = node.table < 0 ? D_BROKEN_LINK : D_SET;
                node.next = successor(offset);
                break;
            case OP_LITERAL: {
                const std::int32_t length = text_length(offset + 3);
                node.next = successor(offset);
                if (length < 0) {
                    node.op = D_BROKEN_LINK;
                } else if (length == 0) {
                    // An empty text compares its NUL with the subject's: only
                    // the end of the subject passes, and nothing is consumed.
                    node.op = D_LINE_END;
                } else if (length == 1) {
                    node.op = D_CHAR;
                    node.byte = code[offset + 3];
                } else {
                    node.op = D_LITERAL;
                    node.text = static_cast<std::int32_t>(program->texts.size());
                    node.length = length;
                    program->texts.insert(program->texts.end(), code + offset + 3, code + offset + 3 + length);
                }
                break;
            }
            case OP_ALTERNATIVE: {
                const std::int32_t way = successor_offset(offset);
                if (way >= 0 && way < size && code[way] == OP_ALTERNATIVE) {
                    node.op = D_CHOICE;
                    node.way = node_at(offset + 3);
                    node.next_way = node_at(way);
                } else {
                    node.op = D_PASS;
                    node.next = node_at(offset + 3);
                }
                break;
            }
            case OP_STAR:
            case OP_PLUS:
                node.op = kind == OP_STAR ? D_STAR : D_PLUS;
                node.table = repeat_table(offset + 3);
                node.uncountable = node.table < 0;
                if (!node.uncountable) {
                    const std::uint8_t* members = table(node.table);
                    node.repeats_any = static_cast<std::uint8_t>(std::count(members + 1, members + 256, 1) == 255);
                }
                node.next = successor(offset);
                break;
            default:
                if (kind > OP_GROUP_START && kind < OP_GROUP_START + SUBMATCH_SLOTS) {
                    node.op = D_GROUP_START;
                    node.slot = static_cast<std::uint8_t>(kind - OP_GROUP_START);
                    node.next = successor(offset);
                } else if (kind > OP_GROUP_END && kind < OP_GROUP_END + SUBMATCH_SLOTS) {
                    node.op = D_GROUP_END;
                    node.slot = static_cast<std::uint8_t>(kind - OP_GROUP_END);
                    node.next = successor(offset);
                } else {
                    node.op = D_BAD_KIND;
                }
                break;
        }
        program->nodes[static_cast<std::size_t>(index)] = node;
    }
};

// Follows pass-through nodes; a cycle of them (only in a damaged program)
// becomes a missing successor.
std::int32_t resolve(const std::vector<Node>& nodes, std::int32_t index) {
    for (std::size_t hops = 0; hops <= nodes.size(); ++hops) {
        if (index < 0 || nodes[static_cast<std::size_t>(index)].op != D_PASS) return index;
        index = nodes[static_cast<std::size_t>(index)].next;
    }
    return BROKEN_NODE;
}

// Drops pass-through and unreachable nodes and renumbers the rest, each
// path of successors in a row.
void compact(Program& program) {
    std::vector<Node>& nodes = program.nodes;
    for (Node& node : nodes) {
        node.next = resolve(nodes, node.next);
        node.way = resolve(nodes, node.way);
        node.next_way = resolve(nodes, node.next_way);
    }
    program.start = resolve(nodes, program.start);

    std::vector<std::int32_t> renumber(nodes.size(), -1);
    std::vector<std::int32_t> order;
    std::vector<std::int32_t> work{BROKEN_NODE, program.start};
    while (!work.empty()) {
        const std::int32_t index = work.back();
        work.pop_back();
        if (index < 0 || renumber[static_cast<std::size_t>(index)] >= 0) continue;
        renumber[static_cast<std::size_t>(index)] = static_cast<std::int32_t>(order.size());
        order.push_back(index);
        const Node& node = nodes[static_cast<std::size_t>(index)];
        // Numbered first, a node's successor (or a choice's first way)
        // follows it: a strategy then finds it without reading the link.
        work.push_back(node.next_way);
        work.push_back(node.way);
        work.push_back(node.next);
    }
    std::vector<Node> kept;
    kept.reserve(order.size());
    for (std::int32_t index : order) {
        Node node = nodes[static_cast<std::size_t>(index)];
        auto map = [&](std::int32_t i) { return i < 0 ? i : renumber[static_cast<std::size_t>(i)]; };
        node.next = map(node.next);
        node.way = map(node.way);
        node.next_way = map(node.next_way);
        kept.push_back(node);
    }
    program.start = renumber[static_cast<std::size_t>(program.start)];
    nodes.swap(kept);
}

// A literal followed by another literal is compared as one text: the
// strategies then take one step where the byte program takes several.
void merge_literals(Program& program) {
    constexpr std::int32_t LONGEST_TEXT = 1024;  // also ends a literal cycle of a damaged program
    std::vector<Node>& nodes = program.nodes;
    auto text_of = [&](const Node& node) {
        std::vector<unsigned char> text;
        if (node.op == D_CHAR) {
            text.push_back(node.byte);
        } else {
            text.assign(program.texts.begin() + node.text, program.texts.begin() + node.text + node.length);
        }
        return text;
    };
    auto is_text = [](const Node& node) { return node.op == D_CHAR || node.op == D_LITERAL; };
    // A text node that only its text predecessor reaches disappears into
    // that predecessor's merged text and needs none of its own.
    std::vector<std::int32_t> references(nodes.size(), 0);
    std::vector<char> after_text(nodes.size(), 0);
    ++references[static_cast<std::size_t>(program.start)];
    for (const Node& node : nodes) {
        for (std::int32_t target : {node.next, node.way, node.next_way})
            if (target >= 0) ++references[static_cast<std::size_t>(target)];
        if (is_text(node) && node.next >= 0) after_text[static_cast<std::size_t>(node.next)] = 1;
    }
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        Node& node = nodes[i];
        if (!is_text(node) || node.next < 0 || !is_text(nodes[static_cast<std::size_t>(node.next)])) continue;
        if (after_text[i] && references[i] == 1) continue;
        std::vector<unsigned char> text = text_of(node);
        std::int32_t next = node.next;
        while (next >= 0 && is_text(nodes[static_cast<std::size_t>(next)]) &&
               static_cast<std::int32_t>(text.size()) < LONGEST_TEXT) {
            const std::vector<unsigned char> more = text_of(nodes[static_cast<std::size_t>(next)]);
            text.insert(text.end(), more.begin(), more.end());
            next = nodes[static_cast<std::size_t>(next)].next;
        }
        node.op = D_LITERAL;
        node.text = static_cast<std::int32_t>(program.texts.size());
        node.length = static_cast<std::int32_t>(text.size());
        node.next = next;
        program.texts.insert(program.texts.end(), text.begin(), text.end());
    }
}

// The layout facts of the nodes: the highest group, which node follows
// which, and the numbers of the states that are not nodes (see Node).
void index_nodes(Program& program) {
    std::int32_t states = static_cast<std::int32_t>(program.nodes.size());
    for (std::size_t i = 0; i < program.nodes.size(); ++i) {
        Node& node = program.nodes[i];
        if (node.op == D_GROUP_START || node.op == D_GROUP_END)
            program.groups = std::max<int>(program.groups, node.slot);
        if (node.op == D_PLUS) node.repeating_state = states++;
        node.follows = (node.op == D_CHOICE ? node.way : node.next) == static_cast<std::int32_t>(i) + 1;
    }
    program.backtrack_states = states;
    for (Node& node : program.nodes) {
        const std::int32_t byte_states_of_node = byte_states(node);
        if (byte_states_of_node < 2) continue;
        node.later_states = states;
        states += byte_states_of_node - 1;
    }
    program.simulation_states = states;
}

}  // namespace

Program lower_program(const unsigned char* code, std::int32_t size) {
    Program program;
    Decoder decoder{code, size, &program, {}, {}, {}};
    decoder.index_of.assign(static_cast<std::size_t>(size), -1);
    program.nodes.emplace_back();  // BROKEN_NODE
    decoder.offset_of.push_back(0);
    program.start = decoder.node_at(1);
    while (!decoder.pending.empty()) {
        const std::int32_t index = decoder.pending.back();
        decoder.pending.pop_back();
        decoder.decode_one(index);
    }
    compact(program);
    merge_literals(program);
    compact(program);
    index_nodes(program);
    return program;
}

}  // namespace regexp_internal
