// The pattern compiler: two passes over the pattern text, the first only
// counting program bytes so that the record is allocated once at its exact
// size, the second writing the node program (regexp/node_program.h); then
// the three search hints are read off the program's top-level chain. The
// first pass finds every syntax error, so a failed compile allocates
// nothing. A compile keeps its state in a Compiler of its own and writes no
// shared data: compiles may run on several threads at once.
//
// In character mode (REGEXP_CHARACTERS) the text is UTF-8 and the program
// still matches bytes: what stands for one character is lowered to nodes
// of the byte dialect. A character beyond ASCII is a run of literal bytes;
// "." and a set that excludes only ASCII become "a byte that starts a
// character and is not excluded, then its continuation bytes"; any other
// set becomes a choice among the byte sequences of its characters. Since
// no byte of a UTF-8 character beyond ASCII is an ASCII byte, and a
// subject is valid UTF-8, a match can then begin and end only between
// characters.
#include "regexp/error.h"
#include "regexp/node_program.h"
#include "regexp/record_state.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace {

// What a parse step tells the step above it about the construct it parsed.
enum : int {
    FLAG_NONEMPTY = 1,         // it never matches the empty text
    FLAG_SINGLE_CHAR = 2,      // it is one node that matches exactly one character
    FLAG_SKIPPABLE_START = 4,  // it begins with a piece under "*" or "?"
};

// Emission routines given this address only count bytes; it is never inside
// a program.
unsigned char sizing_mark;

// The characters to which the dialect gives a meaning of their own.
constexpr char SPECIALS[] = "^_.[()|?+*\\";

bool is_operator(char c) {
    return c == '*' || c == '+' || c == '?';
}

bool is_continuation(unsigned char byte) {
    return byte >= 0x80 && byte <= 0xBF;
}

// The length of the UTF-8 character at text, cut short at a NUL.
std::size_t character_length(const char* text) {
    const auto lead = static_cast<unsigned char>(text[0]);
    std::size_t length = 1;
    if (lead >= 0xC0) length = lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    for (std::size_t i = 1; i < length; ++i) {
        if (!is_continuation(static_cast<unsigned char>(text[i]))) return i;
    }
    return length;
}

// The code point of the UTF-8 character at text, of that length.
std::uint32_t code_point(const char* text, std::size_t length) {
    const auto lead = static_cast<unsigned char>(text[0]);
    if (length == 1) return lead;
    std::uint32_t code = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) code = code << 6 | (static_cast<unsigned char>(text[i]) & 0x3F);
    return code;
}

void put_utf8(std::uint32_t code, unsigned char* out, std::size_t length) {
    if (length == 1) {
        out[0] = static_cast<unsigned char>(code);
        return;
    }
    for (std::size_t i = length - 1; i > 0; --i) {
        out[i] = static_cast<unsigned char>(0x80 | (code & 0x3F));
        code >>= 6;
    }
    out[0] = static_cast<unsigned char>((0xF00 >> length) | code);
}

std::size_t utf8_length(std::uint32_t code) {
    return code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
}

struct CodeRange {
    std::uint32_t first;
    std::uint32_t last;
};

// One byte range per byte of a character: the characters whose UTF-8
// bytes each lie in their range.
using ByteSequence = std::vector<std::pair<unsigned char, unsigned char>>;

// The byte sequences of the characters first to last, all of one UTF-8
// length: split until every byte below the first that differs spans its
// whole range of continuation bytes.
void split_range(std::uint32_t first, std::uint32_t last, std::vector<ByteSequence>& out) {
    const std::size_t length = utf8_length(first);
    for (std::size_t i = 1; i < length; ++i) {
        const std::uint32_t low_bits = (1u << (6 * i)) - 1;
        if ((first & ~low_bits) == (last & ~low_bits)) continue;
        if ((first & low_bits) != 0) {
            split_range(first, first | low_bits, out);
            split_range((first | low_bits) + 1, last, out);
            return;
        }
        if ((last & low_bits) != low_bits) {
            split_range(first, (last & ~low_bits) - 1, out);
            split_range(last & ~low_bits, last, out);
            return;
        }
    }
    unsigned char low[4];
    unsigned char high[4];
    put_utf8(first, low, length);
    put_utf8(last, high, length);
    ByteSequence sequence;
    for (std::size_t i = 0; i < length; ++i) sequence.emplace_back(low[i], high[i]);
    out.push_back(sequence);
}

// The byte sequences of the characters in the ranges (sorted, apart), the
// surrogates left out: they are no characters.
std::vector<ByteSequence> byte_sequences(const std::vector<CodeRange>& ranges) {
    constexpr std::uint32_t LENGTH_STARTS[] = {0x80, 0x800, 0x10000, 0x110000};
    std::vector<ByteSequence> sequences;
    for (const CodeRange& range : ranges) {
        std::uint32_t first = range.first;
        while (first <= range.last) {
            std::uint32_t last = range.last;
            for (const std::uint32_t start : LENGTH_STARTS) {
                if (first < start && last >= start) last = start - 1;
            }
            if (first <= 0xDFFF && last >= 0xD800) {
                if (first < 0xD800) {
                    last = 0xD7FF;
                } else {
                    first = 0xE000;
                    continue;
                }
            }
            split_range(first, last, sequences);
            first = last + 1;
        }
    }
    return sequences;
}

struct Compiler {
    const char* parse_pos = nullptr;
    bool characters = false;
    // Groups are numbered from 1 in the order of their opening parentheses, since
    // parse_alternation takes the number before it parses the body. Each pass uses a fresh
    // Compiler, so both give a group the same number.
    int next_group = 1;
    unsigned char* emit_pos = nullptr;
    // Counted in the sizing pass alone; the emitting pass advances emit_pos instead.
    std::int32_t program_size = 0;

    // The reason of the first failure, handed to the caller; the hook hears
    // it too.
    const char* error = nullptr;

    bool sizing() const { return emit_pos == &sizing_mark; }

    std::nullptr_t fail(const char* message) {
        if (error == nullptr) error = message;
        regexp_error(message);
        return nullptr;
    }

    // Returns the new node with a zero link, which next_node reads as the end of a chain. While
    // sizing it returns the mark rather than null, because callers take null for a failed parse.
    unsigned char* emit_node(unsigned char kind) {
        if (sizing()) {
            program_size += 3;
            return &sizing_mark;
        }
        unsigned char* node = emit_pos;
        node[0] = kind;
        node[1] = 0;
        node[2] = 0;
        emit_pos += 3;
        return node;
    }

    void emit_byte(unsigned char byte) {
        if (sizing()) {
            program_size += 1;
            return;
        }
        *emit_pos++ = byte;
    }

    // Moves what was emitted from `at` onwards up by one node header, so that it becomes the
    // operand of the new node. Links are relative and the bytes move together, so links among them
    // stay right. This holds only while no earlier node links past `at`, which is why parse_branch
    // links the previous piece after parse_piece has returned.
    void insert_node(unsigned char kind, unsigned char* at) {
        if (sizing()) {
            program_size += 3;
            return;
        }
        std::memmove(at + 3, at, static_cast<std::size_t>(emit_pos - at));
        emit_pos += 3;
        at[0] = kind;
        at[1] = 0;
        at[2] = 0;
    }

    // Appends target to the chain that starts at node. A loop-back node stores its distance
    // backwards, so its target must lie before it; for other nodes the target must lie after.
    static void link_tail(unsigned char* node, unsigned char* target) {
        if (node == &sizing_mark) return;
        unsigned char* last = node;
        for (unsigned char* n = next_node(last); n != nullptr; n = next_node(last)) last = n;
        set_link(last, last[0] == OP_LOOP_BACK ? last - target : target - last);
    }

    // An alternative's operand starts right behind its three header bytes. Other kinds are passed
    // over, so callers may hand in a whole chain without sorting out its nodes.
    static void link_operand_tail(unsigned char* node, unsigned char* target) {
        if (node == nullptr || node == &sizing_mark || node[0] != OP_ALTERNATIVE) return;
        link_tail(node + 3, target);
    }

    unsigned char* parse_alternation(bool group, int& flags);
    unsigned char* parse_branch(int& flags);
    unsigned char* parse_piece(int& flags);
    unsigned char* parse_atom(int& flags);
    unsigned char* parse_set();
    unsigned char* parse_character_set(int& flags);
    unsigned char* emit_lead_and_continuations(const std::vector<unsigned char>& excluded);
    unsigned char* emit_byte_set(unsigned char first, unsigned char last);
    unsigned char* emit_choice(const std::vector<ByteSequence>& sequences);
    unsigned char* emit_literal_character();
};

unsigned char* Compiler::parse_alternation(bool group, int& flags) {
    flags = FLAG_NONEMPTY;
    int number = 0;
    unsigned char* result = nullptr;
    if (group) {
        if (next_group >= SUBMATCH_SLOTS) {
            return fail("too many ()");
        }
        number = next_group++;
        result = emit_node(static_cast<unsigned char>(OP_GROUP_START + number));
    }

    int branch_flags = 0;
    unsigned char* branch = parse_branch(branch_flags);
    if (branch == nullptr) return nullptr;
    if (group) {
        link_tail(result, branch);
    } else {
        result = branch;
    }
    if (!(branch_flags & FLAG_NONEMPTY)) flags &= ~FLAG_NONEMPTY;
    flags |= branch_flags & FLAG_SKIPPABLE_START;

    while (*parse_pos == '|') {
        ++parse_pos;
        branch = parse_branch(branch_flags);
        if (branch == nullptr) return nullptr;
        link_tail(result, branch);
        if (!(branch_flags & FLAG_NONEMPTY)) flags &= ~FLAG_NONEMPTY;
        flags |= branch_flags & FLAG_SKIPPABLE_START;
    }

    unsigned char* closing =
        emit_node(static_cast<unsigned char>(group ? OP_GROUP_END + number : OP_END));
    link_tail(result, closing);
    for (unsigned char* n = result; n != nullptr; n = next_node(n)) link_operand_tail(n, closing);

    if (group) {
        const char closer = *parse_pos;
        if (closer != '\0') ++parse_pos;
        if (closer != ')') {
            return fail("unmatched ()");
        }
    } else if (*parse_pos != '\0') {
        return fail(*parse_pos == ')' ? "unmatched ()" : "junk on end");
    }
    return result;
}

unsigned char* Compiler::parse_branch(int& flags) {
    flags = 0;
    unsigned char* result = emit_node(OP_ALTERNATIVE);
    unsigned char* previous = nullptr;
    while (*parse_pos != '\0' && *parse_pos != '|' && *parse_pos != ')') {
        int piece_flags = 0;
        unsigned char* piece = parse_piece(piece_flags);
        if (piece == nullptr) return nullptr;
        // One piece that must take a character makes the whole branch nonempty, while only the
        // first piece decides whether its start is skippable.
        flags |= piece_flags & FLAG_NONEMPTY;
        if (previous == nullptr) {
            flags |= piece_flags & FLAG_SKIPPABLE_START;
        } else {
            link_tail(previous, piece);
        }
        previous = piece;
    }
    // An alternative needs an operand behind it, so an empty branch, as in "a|", gets a node that
    // matches nothing.
    if (previous == nullptr) emit_node(OP_EMPTY);
    return result;
}

unsigned char* Compiler::parse_piece(int& flags) {
    int atom_flags = 0;
    unsigned char* atom = parse_atom(atom_flags);
    if (atom == nullptr) return nullptr;
    const char op = *parse_pos;
    if (!is_operator(op)) {
        flags = atom_flags;
        return atom;
    }
    if (!(atom_flags & FLAG_NONEMPTY) && op != '?') {
        return fail("*+ operand could be empty");
    }
    flags = op == '+' ? FLAG_NONEMPTY : FLAG_SKIPPABLE_START;

    if (op == '*' && (atom_flags & FLAG_SINGLE_CHAR)) {
        insert_node(OP_STAR, atom);
    } else if (op == '*') {
        insert_node(OP_ALTERNATIVE, atom);
        link_operand_tail(atom, emit_node(OP_LOOP_BACK));
        link_operand_tail(atom, atom);
        link_tail(atom, emit_node(OP_ALTERNATIVE));
        link_tail(atom, emit_node(OP_EMPTY));
    } else if (op == '+' && (atom_flags & FLAG_SINGLE_CHAR)) {
        insert_node(OP_PLUS, atom);
    } else if (op == '+') {
        unsigned char* loop_choice = emit_node(OP_ALTERNATIVE);
        link_tail(atom, loop_choice);
        link_tail(emit_node(OP_LOOP_BACK), atom);
        link_tail(loop_choice, emit_node(OP_ALTERNATIVE));
        link_tail(atom, emit_node(OP_EMPTY));
    } else {
        insert_node(OP_ALTERNATIVE, atom);
        link_tail(atom, emit_node(OP_ALTERNATIVE));
        unsigned char* empty = emit_node(OP_EMPTY);
        link_tail(atom, empty);
        link_operand_tail(atom, empty);
    }

    ++parse_pos;
    if (is_operator(*parse_pos)) {
        return fail("nested *?+");
    }
    return atom;
}

unsigned char* Compiler::parse_atom(int& flags) {
    flags = 0;
    const char c = *parse_pos++;
    switch (c) {
        case '^':
            return emit_node(OP_LINE_START);
        case '_':
            return emit_node(OP_LINE_END);
        case '.':
            flags |= FLAG_NONEMPTY;
            if (characters) return emit_lead_and_continuations({});
            flags |= FLAG_SINGLE_CHAR;
            return emit_node(OP_ANY);
        case '[':
            flags |= FLAG_NONEMPTY;
            if (characters) return parse_character_set(flags);
            flags |= FLAG_SINGLE_CHAR;
            return parse_set();
        case '(': {
            int group_flags = 0;
            unsigned char* group = parse_alternation(true, group_flags);
            if (group == nullptr) return nullptr;
            flags |= group_flags & (FLAG_NONEMPTY | FLAG_SKIPPABLE_START);
            return group;
        }
        case '\0':
        case '|':
        case ')':
            return fail("internal urp");
        case '*':
        case '+':
        case '?':
            return fail("?+* follows nothing");
        case '\\': {
            if (*parse_pos == '\0') {
                return fail("trailing \\");
            }
            flags |= FLAG_NONEMPTY;
            if (characters && character_length(parse_pos) > 1) return emit_literal_character();
            flags |= FLAG_SINGLE_CHAR;
            unsigned char* node = emit_node(OP_LITERAL);
            emit_byte(static_cast<unsigned char>(*parse_pos++));
            emit_byte(0);
            return node;
        }
        default:
            break;
    }

    --parse_pos;
    std::size_t length = 0;
    while (parse_pos[length] != '\0' && !regexp_is_special(parse_pos[length])) ++length;
    if (length == 0) {
        return fail("internal disaster");
    }
    if (length > 1 && is_operator(parse_pos[length])) {
        // The operator takes the last character: in character mode all of
        // its bytes, unless it is the whole run.
        std::size_t last = length - 1;
        while (characters && last > 0 && is_continuation(static_cast<unsigned char>(parse_pos[last]))) --last;
        if (last > 0) length = last;
    }
    flags |= FLAG_NONEMPTY;
    if (length == 1) flags |= FLAG_SINGLE_CHAR;
    unsigned char* node = emit_node(OP_LITERAL);
    for (std::size_t i = 0; i < length; ++i) emit_byte(static_cast<unsigned char>(*parse_pos++));
    emit_byte(0);
    return node;
}

unsigned char* Compiler::parse_set() {
    unsigned char* node;
    if (*parse_pos == '^') {
        node = emit_node(OP_NOT_IN_SET);
        ++parse_pos;
    } else {
        node = emit_node(OP_IN_SET);
    }
    if (*parse_pos == ']' || *parse_pos == '-') emit_byte(static_cast<unsigned char>(*parse_pos++));
    while (*parse_pos != '\0' && *parse_pos != ']') {
        if (*parse_pos == '-') {
            ++parse_pos;
            if (*parse_pos == ']' || *parse_pos == '\0') {
                emit_byte('-');
            } else {
                const int range_start = static_cast<unsigned char>(parse_pos[-2]) + 1;
                const int range_end = static_cast<unsigned char>(*parse_pos);
                if (range_start > range_end + 1) {
                    return fail("invalid [] range");
                }
                for (int value = range_start; value <= range_end; ++value)
                    emit_byte(static_cast<unsigned char>(value));
                ++parse_pos;
            }
        } else {
            emit_byte(static_cast<unsigned char>(*parse_pos++));
        }
    }
    emit_byte(0);
    if (*parse_pos != ']') {
        return fail("unmatched []");
    }
    ++parse_pos;
    return node;
}

// A whole UTF-8 character after a backslash: a literal of its bytes.
unsigned char* Compiler::emit_literal_character() {
    const std::size_t length = character_length(parse_pos);
    unsigned char* node = emit_node(OP_LITERAL);
    for (std::size_t i = 0; i < length; ++i) emit_byte(static_cast<unsigned char>(*parse_pos++));
    emit_byte(0);
    return node;
}

// Any character whose first byte is not excluded: that byte (no
// continuation byte starts a character), then as many continuation bytes
// as follow, which in valid UTF-8 are exactly the rest of the character.
unsigned char* Compiler::emit_lead_and_continuations(const std::vector<unsigned char>& excluded) {
    unsigned char* lead = emit_node(OP_NOT_IN_SET);
    for (const unsigned char byte : excluded) emit_byte(byte);
    for (int byte = 0x80; byte <= 0xBF; ++byte) emit_byte(static_cast<unsigned char>(byte));
    emit_byte(0);
    unsigned char* rest = emit_node(OP_STAR);
    emit_byte_set(0x80, 0xBF);
    link_tail(lead, rest);
    return lead;
}

unsigned char* Compiler::emit_byte_set(unsigned char first, unsigned char last) {
    if (first == last) {
        unsigned char* node = emit_node(OP_LITERAL);
        emit_byte(first);
        emit_byte(0);
        return node;
    }
    unsigned char* node = emit_node(OP_IN_SET);
    for (int byte = first; byte <= last; ++byte) emit_byte(static_cast<unsigned char>(byte));
    emit_byte(0);
    return node;
}

// One sequence as a chain of nodes; several as a choice of alternatives
// that all end in one OP_EMPTY, as a group's end in its alternatives.
unsigned char* Compiler::emit_choice(const std::vector<ByteSequence>& sequences) {
    const bool choice = sequences.size() > 1;
    unsigned char* first = nullptr;
    for (const ByteSequence& sequence : sequences) {
        unsigned char* alternative = choice ? emit_node(OP_ALTERNATIVE) : nullptr;
        unsigned char* chain = nullptr;
        for (const auto& bytes : sequence) {
            unsigned char* node = emit_byte_set(bytes.first, bytes.second);
            if (chain == nullptr) {
                chain = node;
            } else {
                link_tail(chain, node);
            }
        }
        if (!choice) return chain;
        if (first == nullptr) {
            first = alternative;
        } else {
            link_tail(first, alternative);
        }
    }
    unsigned char* closing = emit_node(OP_EMPTY);
    link_tail(first, closing);
    for (unsigned char* n = first; n != nullptr && n != closing; n = next_node(n)) link_operand_tail(n, closing);
    return first;
}

// A set in character mode, after the "[": the members are characters and
// a range runs over code points. A set of ASCII members only is the byte
// set it is without the mode; one that excludes ASCII members only is
// "." without them; any other becomes the byte sequences of its members.
unsigned char* Compiler::parse_character_set(int& flags) {
    const bool negated = *parse_pos == '^';
    if (negated) ++parse_pos;
    std::vector<CodeRange> members;
    const auto take = [this]() {
        const std::size_t length = character_length(parse_pos);
        const std::uint32_t code = code_point(parse_pos, length);
        parse_pos += length;
        return code;
    };
    // As in a byte set: a "]" or "-" that comes first is a member, and a
    // range starts after the character before its "-".
    std::uint32_t previous = 0;
    if (*parse_pos == ']' || *parse_pos == '-') {
        previous = take();
        members.push_back({previous, previous});
    }
    while (*parse_pos != '\0' && *parse_pos != ']') {
        if (*parse_pos == '-') {
            ++parse_pos;
            if (*parse_pos == ']' || *parse_pos == '\0') {
                members.push_back({'-', '-'});
            } else {
                const std::uint32_t last = take();
                if (previous + 1 > last + 1) return fail("invalid [] range");
                if (previous + 1 <= last) members.push_back({previous + 1, last});
                previous = last;
            }
        } else {
            previous = take();
            members.push_back({previous, previous});
        }
    }
    if (*parse_pos != ']') return fail("unmatched []");
    ++parse_pos;

    bool ascii_only = true;
    for (const CodeRange& range : members) ascii_only = ascii_only && range.last < 0x80;
    if (ascii_only) {
        std::vector<unsigned char> bytes;
        for (const CodeRange& range : members)
            for (std::uint32_t code = range.first; code <= range.last; ++code)
                bytes.push_back(static_cast<unsigned char>(code));
        if (negated) return emit_lead_and_continuations(bytes);
        flags |= FLAG_SINGLE_CHAR;
        unsigned char* node = emit_node(OP_IN_SET);
        for (const unsigned char byte : bytes) emit_byte(byte);
        emit_byte(0);
        return node;
    }

    std::sort(members.begin(), members.end(),
              [](const CodeRange& a, const CodeRange& b) { return a.first < b.first; });
    std::vector<CodeRange> merged;
    for (const CodeRange& range : members) {
        if (!merged.empty() && range.first <= merged.back().last + 1) {
            merged.back().last = std::max(merged.back().last, range.last);
        } else {
            merged.push_back(range);
        }
    }
    if (negated) {
        std::vector<CodeRange> complement;
        std::uint32_t next = 1;
        for (const CodeRange& range : merged) {
            if (range.first > next) complement.push_back({next, range.first - 1});
            next = std::max(next, range.last + 1);
        }
        if (next <= 0x10FFFF) complement.push_back({next, 0x10FFFF});
        merged = complement;
    }
    std::vector<ByteSequence> sequences;
    for (const CodeRange& range : merged) {
        if (range.first < 0x80) {
            ByteSequence ascii{{static_cast<unsigned char>(range.first),
                                static_cast<unsigned char>(std::min<std::uint32_t>(range.last, 0x7F))}};
            sequences.push_back(ascii);
        }
    }
    std::vector<CodeRange> beyond;
    for (const CodeRange& range : merged) {
        if (range.last >= 0x80) beyond.push_back({std::max<std::uint32_t>(range.first, 0x80), range.last});
    }
    for (ByteSequence& sequence : byte_sequences(beyond)) sequences.push_back(sequence);
    if (sequences.empty()) {
        // A set that leaves out every character matches none: a byte no
        // UTF-8 text holds.
        sequences.push_back({{0xFF, 0xFF}});
    }
    return emit_choice(sequences);
}

void compute_hints(regexp* record, int flags) {
    record->start_char = 0;
    record->anchored = 0;
    record->must_text = nullptr;
    record->must_length = 0;
    const unsigned char* code = regexp_internal::code_of(record);
    const unsigned char* first = code + 1;
    const unsigned char* after = next_node(first);
    // With more than one top-level branch, the first alternative links to the next one and not to
    // the end, and nothing is certain to be in a match.
    if (after == nullptr || after[0] != OP_END) return;

    const unsigned char* scan = first + 3;
    if (scan[0] == OP_LITERAL) {
        record->start_char = static_cast<char>(scan[3]);
    } else if (scan[0] == OP_LINE_START) {
        record->anchored = 1;
    }
    if (flags & FLAG_SKIPPABLE_START) {
        const unsigned char* best = nullptr;
        std::size_t best_length = 0;
        // Following links passes over the operands of choices and groups, so the literals met here
        // are ones that a match must contain.
        for (const unsigned char* n = scan; n != nullptr; n = next_node(n)) {
            if (n[0] != OP_LITERAL) continue;
            const std::size_t length = std::strlen(reinterpret_cast<const char*>(n + 3));
            // On equal lengths the later literal wins: "x*ab.cd" gives "cd".
            if (length >= best_length) {
                best = n;
                best_length = length;
            }
        }
        if (best != nullptr) {
            // Points into the record's own program, so it is valid only as long as the record.
            record->must_text = reinterpret_cast<const char*>(best + 3);
            record->must_length = static_cast<std::int32_t>(best_length);
        }
    }
}

}  // namespace

const unsigned char* next_node(const unsigned char* node) {
    // While sizing there are no nodes to follow, and the mark is a single byte with no link to
    // read.
    if (node == &sizing_mark) return nullptr;
    const int offset = link_of(node);
    if (offset == 0) return nullptr;
    return node[0] == OP_LOOP_BACK ? node - offset : node + offset;
}

// strchr also finds the terminator, so NUL has to be excluded first.
bool regexp_is_special(char c) { return c != '\0' && std::strchr(SPECIALS, c) != nullptr; }

RegexpPtr regexp_compile(const char* pattern, std::string* error, unsigned flags_given) {
    const auto fail = [error](const char* message) {
        if (error != nullptr) *error = message;
        regexp_error(message);
        return nullptr;
    };
    if (pattern == nullptr) return fail("NULL argument");

    const bool characters = (flags_given & REGEXP_CHARACTERS) != 0;
    Compiler sizing;
    sizing.characters = characters;
    sizing.parse_pos = pattern;
    sizing.emit_pos = &sizing_mark;
    sizing.program_size = 1;
    int flags = 0;
    if (sizing.parse_alternation(false, flags) == nullptr) {
        if (error != nullptr) *error = sizing.error;
        return nullptr;
    }
    if (sizing.program_size >= 32767) return fail("regexp too big");

    RegexpPtr owned(regexp_internal::RecordState::allocate(sizing.program_size, sizing.next_group - 1));
    if (owned == nullptr) return fail("out of space");
    regexp* record = owned.get();

    Compiler emitting;
    emitting.characters = characters;
    emitting.parse_pos = pattern;
    emitting.emit_pos = regexp_internal::code_of(record);
    emitting.emit_byte(PROGRAM_MAGIC);
    // The emitting pass makes the sizing pass's choices, so it succeeds
    // and fills the block exactly.
    [[maybe_unused]] const unsigned char* emitted = emitting.parse_alternation(false, flags);
    assert(emitted != nullptr && emitting.emit_pos == regexp_internal::code_of(record) + sizing.program_size);
    compute_hints(record, flags);
    return owned;
}
