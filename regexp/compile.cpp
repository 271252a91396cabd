// The pattern compiler: two passes over the pattern text, the first only
// counting program bytes so that the record is allocated once at its exact
// size, the second writing the node program (regexp/node_program.h); then
// the three search hints are read off the program's top-level chain. The
// first pass finds every syntax error, so a failed compile allocates
// nothing. A compile keeps its state in a Compiler of its own and writes no
// shared data: compiles may run on several threads at once.
#include "regexp/error.h"
#include "regexp/node_program.h"
#include "regexp/record_state.h"

#include <cassert>
#include <cstring>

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

struct Compiler {
    const char* parse_pos = nullptr;
    int next_group = 1;
    unsigned char* emit_pos = nullptr;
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

    static void link_tail(unsigned char* node, unsigned char* target) {
        if (node == &sizing_mark) return;
        unsigned char* last = node;
        for (unsigned char* n = next_node(last); n != nullptr; n = next_node(last)) last = n;
        set_link(last, last[0] == OP_LOOP_BACK ? last - target : target - last);
    }

    static void link_operand_tail(unsigned char* node, unsigned char* target) {
        if (node == nullptr || node == &sizing_mark || node[0] != OP_ALTERNATIVE) return;
        link_tail(node + 3, target);
    }

    unsigned char* parse_alternation(bool group, int& flags);
    unsigned char* parse_branch(int& flags);
    unsigned char* parse_piece(int& flags);
    unsigned char* parse_atom(int& flags);
    unsigned char* parse_set();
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
        flags |= piece_flags & FLAG_NONEMPTY;
        if (previous == nullptr) {
            flags |= piece_flags & FLAG_SKIPPABLE_START;
        } else {
            link_tail(previous, piece);
        }
        previous = piece;
    }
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
            flags |= FLAG_NONEMPTY | FLAG_SINGLE_CHAR;
            return emit_node(OP_ANY);
        case '[':
            flags |= FLAG_NONEMPTY | FLAG_SINGLE_CHAR;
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
            flags |= FLAG_NONEMPTY | FLAG_SINGLE_CHAR;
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
    if (length > 1 && is_operator(parse_pos[length])) --length;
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

void compute_hints(regexp* record, int flags) {
    record->start_char = 0;
    record->anchored = 0;
    record->must_text = nullptr;
    record->must_length = 0;
    const unsigned char* code = regexp_internal::code_of(record);
    const unsigned char* first = code + 1;
    const unsigned char* after = next_node(first);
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
        for (const unsigned char* n = scan; n != nullptr; n = next_node(n)) {
            if (n[0] != OP_LITERAL) continue;
            const std::size_t length = std::strlen(reinterpret_cast<const char*>(n + 3));
            if (length >= best_length) {
                best = n;
                best_length = length;
            }
        }
        if (best != nullptr) {
            record->must_text = reinterpret_cast<const char*>(best + 3);
            record->must_length = static_cast<std::int32_t>(best_length);
        }
    }
}

}  // namespace

const unsigned char* next_node(const unsigned char* node) {
    if (node == &sizing_mark) return nullptr;
    const int offset = link_of(node);
    if (offset == 0) return nullptr;
    return node[0] == OP_LOOP_BACK ? node - offset : node + offset;
}

bool regexp_is_special(char c) { return c != '\0' && std::strchr(SPECIALS, c) != nullptr; }

RegexpPtr regexp_compile(const char* pattern, std::string* error) {
    const auto fail = [error](const char* message) {
        if (error != nullptr) *error = message;
        regexp_error(message);
        return nullptr;
    };
    if (pattern == nullptr) return fail("NULL argument");

    Compiler sizing;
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
