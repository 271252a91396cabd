// The analyses of a decoded program: the one place where what the nodes
// mean for a match is found, once per program, for every strategy. Each
// finds something that every match satisfies, so that a search may skip
// what cannot, without a change in the match it finds. First the nodes'
// facts, written into the nodes (regexp/node.h):
//
//  - lookahead: the byte that the continuation of a repeat begins with,
//    when it is a literal;
//  - single end: see the engine's words (regexp/program.h);
//  - joins: the nodes that more than one node goes on to (the start
//    counting as one), and the repeats;
//  - way bytes: for each choice, the bytes each of its two ways can go on
//    with, found as the first bytes are.
//
// Then the search aids (regexp/analysis.h):
//
//  - first bytes: the bytes a match can begin with, at the subject's first
//    position (where "^" passes) and at later ones, found by following every
//    way from the start across the nodes that consume nothing; and, when a
//    match begins with one of a few bytes, the bytes that can follow each,
//    found the same way from the nodes that take the first;
//  - forced path: a node that every way from the start to the end passes,
//    found by failing to find a way around it;
//  - must run: the best run of one-byte steps that begins at a node on
//    the forced path; every matching subject contains it, and a match
//    begins no earlier than the stretch of bytes that the nodes before the
//    run can take which ends where the run is first found;
//  - literal-only: a program that is one literal, after an optional "^",
//    matches exactly where a text search finds the literal, which is looked
//    for by its rarest keys;
//  - run ranges: each table as a few ranges of bytes, so that the run of a
//    repeat is scanned sixteen bytes at a time;
//  - the record's must_text as a needle, so that it is scanned for with the
//    same keys as the must run.
//
// A program that reaches damage (a node that reports when a search gets
// there) gets no aid but must_text, the record's own hint: every position
// gets a full attempt, and the damage is reported as the byte program would
// report it.
#include "regexp/analysis.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <vector>

namespace regexp_internal {
namespace {

// The facts need walks over the program from each repeat and each choice:
// a program of more nodes than this goes without single ends and way bytes,
// which only spare work.
constexpr std::size_t MAX_WALKED_NODES = 2048;

// ORs the bytes of a class into `bytes`.
void add_class(const Program& program, ByteClass bytes, std::uint8_t* into) {
    if (bytes.table < 0) {
        into[bytes.byte] = 1;
        return;
    }
    const std::uint8_t* members = program.table(bytes.table);
    for (int b = 1; b < 256; ++b) into[b] |= members[b];
}

// ORs into `into` the bytes that a node which takes a byte (a byte node or
// a repeat) takes first.
void add_first_state(const Program& program, const Node& node, std::uint8_t* into) {
    const bool byte_node = byte_states(node) > 0;
    add_class(program, byte_node ? byte_class(program.operands(), node, 0) : ByteClass{0, node.table}, into);
}

// Whether the program, at node `from`, reaches its end without taking a
// byte or testing a position: passing only group marks.
bool succeeds_at_once(const Program& program, std::int32_t from) {
    for (std::size_t hops = 0; from >= 0 && hops < program.nodes.size(); ++hops) {
        const Node& node = program.nodes[static_cast<std::size_t>(from)];
        if (node.op == D_END) return true;
        if (node.op != D_GROUP_START && node.op != D_GROUP_END) return false;
        from = node.next;
    }
    return false;
}

// Whether a repeat's run can lead to a match only from its longest end, and
// why; 0 when a shorter end may be needed.
std::uint8_t single_end_of(const Program& program, const Node& node) {
    if (node.uncountable) return 0;
    if (succeeds_at_once(program, node.next)) return SINGLE_END_ALWAYS;
    std::uint8_t follow[256] = {};
    if (first_bytes(program, node.next, true, follow)) return 0;
    const std::uint8_t* members = program.table(node.table);
    for (int b = 1; b < 256; ++b)
        if (members[b] && follow[b]) return 0;
    return SINGLE_END_DISJOINT;
}

// Which nodes are joins (see Node::joins).
void mark_joins(Program& program) {
    std::vector<std::int32_t> ways_in(program.nodes.size(), 0);
    ++ways_in[static_cast<std::size_t>(program.start)];
    for (const Node& node : program.nodes) {
        for (std::int32_t target : {node.next, node.way, node.next_way})
            if (target >= 0) ++ways_in[static_cast<std::size_t>(target)];
    }
    for (std::size_t i = 0; i < program.nodes.size(); ++i) {
        Node& node = program.nodes[i];
        node.joins = ways_in[i] > 1 || node.op == D_STAR || node.op == D_PLUS;
    }
}

// The bytes that the program at node `from` can go on with, as a new table
// of the program: every byte when it can end there without one.
std::int32_t way_table_of(Program& program, std::int32_t from) {
    std::uint8_t first[256] = {};
    // "^" is followed too, since a choice can be met at the first position.
    const bool any = first_bytes(program, from, true, first);
    program.tables.resize(program.tables.size() + 256, 1);
    std::uint8_t* row = program.tables.data() + program.tables.size() - 256;
    if (!any) std::copy(first, first + 256, row);
    return static_cast<std::int32_t>(program.tables.size() / 256 - 1);
}

// The facts of every node (see Node).
void find_node_facts(Program& program) {
    const bool walks = program.nodes.size() <= MAX_WALKED_NODES;
    for (Node& node : program.nodes) {
        if ((node.op == D_STAR || node.op == D_PLUS) && node.next >= 0) {
            const Node& after = program.nodes[static_cast<std::size_t>(node.next)];
            if (byte_states(after) > 0) {
                const ByteClass first = byte_class(program.operands(), after, 0);
                if (first.table < 0) node.lookahead = first.byte;
            }
        }
        if (walks && (node.op == D_STAR || node.op == D_PLUS)) node.single_end = single_end_of(program, node);
        if (walks && node.op == D_CHOICE) {
            node.way_table = way_table_of(program, node.way);
            node.next_way_table = way_table_of(program, node.next_way);
        }
    }
    mark_joins(program);
}

// Whether a node that reports damage is reachable from the start.
bool reaches_damage(const Program& program) {
    return walk_program(program, program.start, -1, [](const Node& node) {
        if (node.op == D_BAD_KIND || node.op == D_BROKEN_LINK || node.uncountable) return Walk::STOP;
        return node.op == D_END ? Walk::LEAVE : Walk::FOLLOW;
    });
}

// The bytes that can follow the byte that `node` takes, at a later
// position, ORed into `follow`.
void following_bytes(const Program& program, const Node& node, std::uint8_t* follow) {
    bool any = false;
    if (byte_states(node) > 1) {
        add_class(program, byte_class(program.operands(), node, 1), follow);
    } else {
        // After one repeat a "*" or "+" can take another byte or go on.
        if (node.op == D_STAR || node.op == D_PLUS) {
            const std::uint8_t* members = program.table(node.table);
            for (int b = 1; b < 256; ++b) follow[b] |= members[b];
        }
        any = first_bytes(program, node.next, false, follow);
    }
    if (any) std::fill(follow, follow + 256, std::uint8_t{1});
}

// For each byte a match can begin with at a later position, the bytes that
// can follow it, when that rules out a start somewhere. Only the rows of
// those bytes (at most four) are ever asked for: the start scan's lanes,
// first_start, and the first position, whose bytes are the same when the
// pairs hold there. So only they are worked out, at a few hundred steps a
// program rather than a 256 by 256 table.
void compute_start_pairs(const Program& program, StartBytes& starts, const std::vector<std::int32_t>& consuming) {
    assert(starts.later_count > 0 && starts.later_count <= 4);
    std::uint8_t follow[4][256] = {};
    for (std::int32_t index : consuming) {
        const Node& node = program.nodes[static_cast<std::size_t>(index)];
        std::uint8_t takes[256] = {};
        add_first_state(program, node, takes);
        bool begins = false;
        for (int k = 0; k < starts.later_count; ++k) begins = begins || takes[starts.later_bytes[k]] != 0;
        if (!begins) continue;
        std::uint8_t after[256] = {};
        following_bytes(program, node, after);
        for (int k = 0; k < starts.later_count; ++k) {
            if (!takes[starts.later_bytes[k]]) continue;
            for (int b = 0; b < 256; ++b) follow[k][b] |= after[b];
        }
    }
    bool narrows = false;
    for (int k = 0; k < starts.later_count && !narrows; ++k)
        narrows = std::find(follow[k], follow[k] + 256, std::uint8_t{0}) != follow[k] + 256;
    if (!narrows) return;
    starts.pairs.assign(256 * 4, 0);
    for (int k = 0; k < starts.later_count; ++k) {
        const std::size_t first = starts.later_bytes[k];
        for (int b = 0; b < 256; ++b)
            if (follow[k][b]) starts.pairs[4 * first + static_cast<std::size_t>(b / 64)] |= std::uint64_t{1} << (b % 64);
    }
}

// The start bytes, and the pairs only when the engine's strategy will run
// the start scan (`scanned`): the scan is exact without them, only slower,
// as the tests' other strategies find it.
void compute_first_bytes(const Program& program, StartBytes& starts, bool scanned) {
    std::vector<std::int32_t> consuming_at_start;
    starts.at_start_any = first_bytes(program, program.start, true, starts.at_start, &consuming_at_start);
    std::vector<std::int32_t> consuming;
    starts.later_any = first_bytes(program, program.start, false, starts.later, &consuming);
    // Without a "^" to pass, the first position offers the ways a later one
    // does, and the pairs hold there too.
    std::sort(consuming_at_start.begin(), consuming_at_start.end());
    std::sort(consuming.begin(), consuming.end());
    starts.pairs_at_start = consuming_at_start == consuming;
    starts.later_at_end = starts.later[0] != 0;
    starts.later[0] = 0;
    // Every way from a later position is a way from the first one too.
    assert(starts.at_start_any || starts.later_any ||
           std::equal(starts.later + 1, starts.later + 256, starts.at_start + 1,
                      [](std::uint8_t later, std::uint8_t first) { return !later || first; }));
    for (int b = 1; b < 256; ++b) {
        if (!starts.at_start[b]) continue;
        if (starts.at_start_count < 4) starts.at_start_bytes[starts.at_start_count] = static_cast<unsigned char>(b);
        ++starts.at_start_count;
    }
    if (starts.later_any) return;
    for (int b = 1; b < 256; ++b) {
        if (!starts.later[b]) continue;
        if (starts.later_count < 4) starts.later_bytes[starts.later_count] = static_cast<unsigned char>(b);
        ++starts.later_count;
    }
    if (starts.later_count > 0 && starts.later_count <= 4) {
        if (scanned) compute_start_pairs(program, starts, consuming);
        prepare_start_scan(starts);
    }
}

// The bytes that the nodes a match can run before its first pass through
// `avoid` can take: those reachable from the start without passing it.
void bytes_before(const Program& program, std::int32_t avoid, std::uint8_t* bytes) {
    walk_program(program, program.start, avoid, [&](const Node& node) {
        for (std::int32_t state = 0; state < byte_states(node); ++state)
            add_class(program, byte_class(program.operands(), node, state), bytes);
        if (node.op == D_STAR || node.op == D_PLUS) add_class(program, {0, node.table}, bytes);
        return Walk::FOLLOW;
    });
}

// True when every way from the start to the end passes through `avoid`.
bool forced(const Program& program, std::int32_t avoid) {
    return !walk_program(program, program.start, avoid,
                         [](const Node& node) { return node.op == D_END ? Walk::STOP : Walk::FOLLOW; });
}

// The run of one-byte steps that every way through node `index` takes from
// there: literal bytes and sets, across group marks (which consume nothing).
// Any other node ends the run. A "+" alone is a run of the class it repeats;
// runs across one, such as "o=" for '(fo+)=', measured slower: they are
// seldom in a line, so each line pays a full scan, while the search that
// they would spare costs little more.
Needle run_from(const Program& program, std::int32_t index) {
    constexpr std::size_t LONGEST_RUN = 1024;  // also ends a cycle of a damaged program
    Needle needle;
    auto add = [&](unsigned char byte, std::int32_t table) {
        if (table >= 0) {
            // A class of one member is that byte.
            const std::uint8_t* members = program.table(table);
            const std::uint8_t* member = std::find(members + 1, members + 256, 1);
            if (member != members + 256 && std::find(member + 1, members + 256, 1) == members + 256) {
                byte = static_cast<unsigned char>(member - members);
                table = -1;
            }
        }
        if (table >= 0) needle.literal = false;
        needle.text.push_back(byte);
        needle.classes.push_back(table);
    };
    std::int32_t n = index;
    for (std::size_t hops = 0; n >= 0 && hops < LONGEST_RUN && needle.length() < LONGEST_RUN; ++hops) {
        const Node& node = program.nodes[static_cast<std::size_t>(n)];
        const std::int32_t states = std::min<std::int32_t>(byte_states(node), LONGEST_RUN);
        if (states > 0) {
            for (std::int32_t state = 0; state < states; ++state) {
                const ByteClass bytes = byte_class(program.operands(), node, state);
                add(bytes.byte, bytes.table);
            }
        } else if (node.op == D_PLUS) {
            if (n == index) add(0, node.table);
            break;
        } else if (node.op != D_GROUP_START && node.op != D_GROUP_END) {
            break;
        }
        n = node.next;
    }
    return needle;
}

bool contains(const std::vector<unsigned char>& text, const std::vector<unsigned char>& part) {
    return std::search(text.begin(), text.end(), part.begin(), part.end()) != text.end();
}

// The must run: the best run that begins at a node every match passes. Longer runs reject more subjects; of equally long ones (beyond
// eight positions it hardly matters) the one with the rarer key wins.
void compute_must_run(const Program& program, SearchAids& aids) {
    constexpr int MAX_CANDIDATES = 32;
    int candidates = 0;
    int best = -1;
    std::int32_t best_node = -1;
    for (std::size_t i = 0; i < program.nodes.size() && candidates < MAX_CANDIDATES; ++i) {
        if (byte_states(program.nodes[i]) == 0 && program.nodes[i].op != D_PLUS) continue;
        Needle needle = run_from(program, static_cast<std::int32_t>(i));
        const int key = choose_keys(needle, program.tables);
        if (key < 0) continue;
        ++candidates;
        const int score = static_cast<int>(std::min<std::size_t>(needle.length(), 8)) * 256 + (255 - key);
        if (score < best || (score == best && needle.length() <= aids.must_run.length())) continue;
        if (forced(program, static_cast<std::int32_t>(i))) {
            aids.must_run = std::move(needle);
            best = score;
            best_node = static_cast<std::int32_t>(i);
        }
    }
    if (aids.must_run.empty()) return;
    // A program that begins with the needle's rarest key finds it with its
    // start-position scan anyway, unless that key is so common that the
    // needle's scan of two keys passes over more; a literal inside the
    // record's must_text is known to be there once that text is found; and
    // one byte as common as a space or an 'e' is in nearly every line, so
    // that looking for it costs a scan of each subject and rejects almost
    // none.
    const bool common_byte = aids.must_run.length() == 1 && best - 256 <= 255 - IN_NEARLY_EVERY_LINE;
    std::int32_t first = program.start;
    while (program.nodes[static_cast<std::size_t>(first)].op == D_GROUP_START)
        first = program.nodes[static_cast<std::size_t>(first)].next;
    const bool common_start = aids.must_run.length() > 1 && aids.must_run.commonness >= COMMON_KEY;
    if ((first == best_node && aids.must_run.key_at[0] == 0 && !common_start) ||
        (aids.must_run.literal && contains(aids.must_text.text, aids.must_run.text)) || common_byte)
        return;
    aids.must_run_per_subject = true;
    bytes_before(program, best_node, aids.before_must_run);
    aids.must_run_bounds_start =
        std::find(aids.before_must_run + 1, aids.before_must_run + 256, 0) != aids.before_must_run + 256;
}

// Whether every way from the start to the end passes an assertion that holds
// only at the NUL ("_").
bool ends_only_at_line_end(const Program& program) {
    return !walk_program(program, program.start, -1, [](const Node& node) {
        if (node.op == D_END) return Walk::STOP;
        bool at_nul = false;
        visit_meaning(node.op, [&](auto kind) { at_nul = kind.only_at_nul; }, [](auto) {});
        return at_nul ? Walk::LEAVE : Walk::FOLLOW;
    });
}

// A literal, after an optional "^", followed by the end of the program.
void find_literal_only(const Program& program, SearchAids& aids) {
    const Node* node = &program.nodes[static_cast<std::size_t>(program.start)];
    bool anchored = false;
    bool other_assertion = false;
    visit_meaning(
        node->op, [&](auto kind) { (kind.only_at_first ? anchored : other_assertion) = true; }, [](auto) {});
    if (other_assertion) return;
    if (anchored) node = &program.nodes[static_cast<std::size_t>(node->next)];
    const std::int32_t states = byte_states(*node);
    if (states == 0 || program.nodes[static_cast<std::size_t>(node->next)].op != D_END) return;
    std::vector<unsigned char> text;
    for (std::int32_t state = 0; state < states; ++state) {
        const ByteClass bytes = byte_class(program.operands(), *node, state);
        if (bytes.table >= 0) return;
        text.push_back(bytes.byte);
    }
    aids.literal_only_anchored = anchored;
    Needle& literal = aids.literal_only;
    literal.text = std::move(text);
    literal.classes.assign(literal.text.size(), -1);
    choose_keys(literal, program.tables);
}

}  // namespace

bool first_bytes(const Program& program, std::int32_t from, bool at_start, std::uint8_t* first,
                 std::vector<std::int32_t>* consuming) {
    std::vector<char> seen(program.nodes.size(), 0);
    std::vector<std::int32_t> work{from};
    bool nullable = false;
    while (!work.empty()) {
        const std::int32_t index = work.back();
        work.pop_back();
        if (index < 0 || seen[static_cast<std::size_t>(index)]) continue;
        seen[static_cast<std::size_t>(index)] = 1;
        const Node& node = program.nodes[static_cast<std::size_t>(index)];
        const bool repeat = node.op == D_STAR || node.op == D_PLUS;
        if ((repeat || byte_states(node) > 0) && consuming != nullptr) consuming->push_back(index);
        if (repeat && node.uncountable) {
            nullable = true;
            continue;
        }
        // An assertion that holds only at the NUL lets nothing but the NUL
        // follow; any other goes on where it can hold.
        const auto assertion = [&](auto kind) {
            if (kind.only_at_nul) {
                first[0] = 1;
            } else if (!kind.only_at_first || at_start) {
                work.push_back(node.next);
            }
        };
        if (visit_meaning(node.op, assertion, [&](auto) { add_first_state(program, node, first); })) continue;
        switch (node.op) {
            case D_END:
            case D_BAD_KIND:
            case D_BROKEN_LINK:
                nullable = true;
                break;
            case D_CHOICE:
                work.push_back(node.next_way);
                work.push_back(node.way);
                break;
            case D_STAR:
                add_first_state(program, node, first);
                work.push_back(node.next);
                break;
            case D_PLUS:
                add_first_state(program, node, first);
                break;
            case D_GROUP_START:
            case D_GROUP_END:
                work.push_back(node.next);
                break;
        }
    }
    return nullable;
}

SearchAids analyse_program(Program& program, const regexp& record) {
    find_node_facts(program);
    SearchAids aids;
    if (record.must_text != nullptr) {
        Needle& must = aids.must_text;
        const auto* text = reinterpret_cast<const unsigned char*>(record.must_text);
        must.text.assign(text, text + record.must_length);
        must.classes.assign(must.text.size(), -1);
        choose_keys(must, program.tables);
    }
    for (std::size_t t = 0; t < program.tables.size() / 256; ++t)
        aids.runs.push_back(ranges_of(program.table(static_cast<std::int32_t>(t))));
    aids.damaged = reaches_damage(program);
    if (aids.damaged) return aids;
    // A program that is one literal is a text search: no strategy runs the
    // start scan on it.
    find_literal_only(program, aids);
    aids.literal_is_must_text =
        !aids.literal_only.empty() && !aids.literal_only_anchored && aids.literal_only.text == aids.must_text.text;
    compute_first_bytes(program, aids.starts, aids.literal_only.empty());
    compute_must_run(program, aids);
    aids.ends_only_at_line_end = ends_only_at_line_end(program);
    return aids;
}

}  // namespace regexp_internal
