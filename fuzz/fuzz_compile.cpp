// Compiles the input as a pattern and holds the result to the dialect model:
// the same patterns compile, refusals carry the model's message, and a
// compiled program is well formed, of the size the model counts, with the
// model's hints, and the same when compiled again.
#include <cstdint>
#include <cstring>
#include <set>
#include <string>

#include "fuzz_support.h"
#include "regexp/node_program.h"

namespace {

// The kinds of node_kinds.h: whether kind is one, and whether its operand is
// a text.
#define KIND_IS(Operand, Name) KIND_IS_##Operand(Name)
#define KIND_IS_NONE(Name) kind == OP_##Name
#define KIND_IS_TEXT(Name) kind == OP_##Name
#define KIND_IS_NODE(Name) kind == OP_##Name
// The base code itself is left out: a numbered kind is the base plus 1 up to SUBMATCH_SLOTS - 1,
// so a node for slot 0 counts as unknown.
#define KIND_IS_NUMBERED(Name) (kind > OP_##Name && kind < OP_##Name + SUBMATCH_SLOTS)
// Each row of the kind table becomes one more "|| ..." term, with the row's Operand column
// choosing the test through token pasting.
#define KNOWN(X, Name, Code, Operand, Lowering, Decoded) || KIND_IS(Operand, Name)
// Only rows whose Operand is TEXT add a term; the other three expand to nothing and so drop out of
// the chain.
#define TEXT_OPERAND(X, Name, Code, Operand, Lowering, Decoded) TEXT_OPERAND_##Operand(Name)
#define TEXT_OPERAND_NONE(Name)
#define TEXT_OPERAND_TEXT(Name) || kind == OP_##Name
#define TEXT_OPERAND_NODE(Name)
#define TEXT_OPERAND_NUMBERED(Name)

// The leading false gives the first "||" of the expanded table a left-hand side, and is the answer
// when no row matches.
bool known_kind(unsigned char kind) { return false REGEXP_PROGRAM_KINDS(KNOWN, ); }

bool has_operand_text(unsigned char kind) { return false REGEXP_PROGRAM_KINDS(TEXT_OPERAND, ); }

// Walks the program node by node from byte 1 to its last byte and checks
// its layout: known kinds, terminated operands, successors that are nodes of
// the program, repeat operands that are one-character nodes, each group's
// two nodes present once, and OP_END last.
void check_program(const regexp& record, const DialectReading& model) {
    const unsigned char* code = record.code;
    const int size = regexp_program_size(&record);
    fuzz::require(code[0] == PROGRAM_MAGIC, "the program begins with PROGRAM_MAGIC");
    // Offsets at which a node begins, gathered during the walk. Successors are checked against
    // them only afterwards, because an offset may point to a node the walk has not reached yet.
    std::set<int> nodes;
    std::set<int> literal_operands;
    std::set<unsigned char> group_nodes;
    int at = 1;
    int last = 0;
    while (at < size) {
        const unsigned char kind = code[at];
        fuzz::require(known_kind(kind), "every node kind is one a program holds", std::to_string(kind));
        // A header is three bytes: the kind, then the successor offset with its high byte first.
        fuzz::require(at + 3 <= size, "a node header lies within the program");
        nodes.insert(at);
        last = at;
        // Numbered group kinds have to lie above OP_GROUP_START, both starts and ends; an end kind
        // below it would never be gathered here and would fail the group check after the walk.
        if (kind > OP_GROUP_START) {
            fuzz::require(group_nodes.insert(kind).second, "each group node occurs once", std::to_string(kind));
        }
        int next = at + 3;
        if (has_operand_text(kind)) {
            // The search stops at the program's end, so a missing NUL is reported instead of read
            // past. With text "ab" at offset 4 the NUL is at 6, length is 2 and the next node
            // begins at 7.
            const void* nul = std::memchr(code + next, 0, static_cast<std::size_t>(size - next));
            fuzz::require(nul != nullptr, "a node's operand text is terminated within the program");
            const int length = static_cast<int>(static_cast<const unsigned char*>(nul) - (code + next));
            fuzz::require(length > 0, "a literal or set operand is not empty");
            if (kind == OP_LITERAL) literal_operands.insert(next);
            next += length + 1;
        }
        // The operand node sits right behind the repeat's header. It is only peeked at here: next
        // is not moved past it, so the walk visits it as a node of its own in the next round.
        if (kind == OP_STAR || kind == OP_PLUS) {
            fuzz::require(next + 3 <= size, "a repeat has its operand node");
            const unsigned char operand = code[next];
            // A literal operand has to be a single byte. For a repeat at 4 the operand node is at
            // 7, its character at 10 and its NUL at 11, which is next + 4. A set may have text of
            // any length, since it still matches one character.
            fuzz::require(operand == OP_ANY || operand == OP_IN_SET || operand == OP_NOT_IN_SET ||
                              (operand == OP_LITERAL && next + 4 < size && code[next + 4] == 0),
                          "a repeat's operand matches one character");
            fuzz::require(code[next + 1] == 0 && code[next + 2] == 0, "a repeat's operand node has no successor");
        }
        at = next;
    }
    fuzz::require(at == size, "the nodes fill the program exactly");
    fuzz::require(code[last] == OP_END && code[last + 1] == 0 && code[last + 2] == 0,
                  "the program ends with OP_END");
    fuzz::require(code[1] == OP_ALTERNATIVE, "the program begins with the top-level alternative");
    for (int node : nodes) {
        const unsigned char* successor = next_node(code + node);
        // Bytes 1 and 2 give 258. Zero is reserved for "no successor", so no node can name itself.
        const int offset = (code[node + 1] << 8) | code[node + 2];
        if (offset == 0) {
            fuzz::require(successor == nullptr, "next_node answers null for offset 0");
            continue;
        }
        // Offsets are unsigned distances, and the kind alone gives the direction: OP_LOOP_BACK at
        // 20 with offset 12 leads to 8, any other kind to 32.
        const int target = code[node] == OP_LOOP_BACK ? node - offset : node + offset;
        fuzz::require(successor == code + target, "next_node follows the offset");
        // A target inside an operand or beyond the end is not in the set, so it fails here.
        fuzz::require(nodes.count(target) == 1, "a successor is a node of the program", std::to_string(node));
    }
    // With two groups in the model, numbers 1 and 2 need both a start and an end node, and 3 to 9
    // may have neither.
    for (int group = 1; group <= 9; ++group) {
        const bool present = group <= model.groups;
        fuzz::require(group_nodes.count(static_cast<unsigned char>(OP_GROUP_START + group)) == present &&
                          group_nodes.count(static_cast<unsigned char>(OP_GROUP_END + group)) == present,
                      "the program holds the nodes of exactly the pattern's groups", std::to_string(group));
    }
    if (record.must_text != nullptr) {
        // must_text points into the program itself, so the difference is an offset that can be
        // looked up among the literal operands: a literal node at 7 has its text at 10.
        const int operand = static_cast<int>(reinterpret_cast<const unsigned char*>(record.must_text) - code);
        fuzz::require(literal_operands.count(operand) == 1, "must_text is the operand of a literal node");
    }
}

// Compares the search hints stored in the record with those the model derives from the pattern
// text. Without a required text, pointer and length must both be cleared.
void check_hints(const regexp& record, const DialectReading& model) {
    fuzz::require(record.start_char == model.start_char, "start_char as the model derives it");
    fuzz::require((record.anchored != 0) == model.anchored, "anchored as the model derives it");
    if (!model.has_must) {
        fuzz::require(record.must_text == nullptr && record.must_length == 0, "no must_text where the model has none");
        return;
    }
    // The null test has to come first, since comparing a null pointer with a std::string is
    // undefined. The comparison is by content, not by address.
    fuzz::require(record.must_text != nullptr && record.must_text == model.must_text &&
                      record.must_length == static_cast<std::int32_t>(model.must_text.size()),
                  "must_text as the model derives it", quoted(model.must_text));
}

// Two compiles place their programs at different addresses, so must_text is compared as an offset
// into its own program; -1 stands for none and cannot be a real offset.
long must_offset(const regexp& record) {
    return record.must_text ? static_cast<long>(record.must_text - reinterpret_cast<const char*>(record.code)) : -1;
}

}  // namespace

// The model reads the pattern first and its verdict picks the branch: a refusal is compared
// message for message, an accepted pattern goes on to the layout, hint and repeat-compile checks.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzz::ErrorWatch watch;
    const std::string pattern = fuzz::split(data, size, 1)[0];
    const DialectReading model = read_pattern(pattern);
    std::string error;
    RegexpPtr record = regexp_compile(pattern.c_str(), &error);
    if (!model.ok) {
        fuzz::require(record == nullptr, "a pattern the dialect refuses does not compile", model.error);
        fuzz::require(error == model.error, "a refusal hands back the model's message",
                      "expected \"" + model.error + "\", got \"" + error + "\"");
        // Comparing with a one-element list rejects silence and a second report as well as a
        // different message.
        fuzz::require(fuzz::reported() == std::vector<std::string>{error}, "the hook hears the same refusal once",
                      fuzz::reports());
        return 0;
    }
    // The one disagreement let through: the model accepts the pattern, but the compile runs out of
    // room and the pattern could plausibly be that large. Any other null record fails the next
    // check.
    if (record == nullptr && error == "regexp too big" && too_big_is_plausible(pattern)) return 0;
    fuzz::require(record != nullptr, "a pattern the dialect accepts compiles", error);
    fuzz::require(error.empty() && fuzz::reported().empty(), "a successful compile reports nothing", fuzz::reports());
    fuzz::require(regexp_group_count(record.get()) == model.groups, "the group count is the model's",
                  std::to_string(regexp_group_count(record.get())));
    check_program(*record, model);
    check_hints(*record, model);

    RegexpPtr again = regexp_compile(pattern.c_str());
    // Successors are stored as relative distances, so the two programs must agree byte for byte
    // wherever they were allocated.
    fuzz::require(again != nullptr && std::memcmp(again->code, record->code, static_cast<std::size_t>(regexp_program_size(record.get()))) == 0,
                  "compiling the same pattern again gives the same program");
    fuzz::require(again->start_char == record->start_char && again->anchored == record->anchored &&
                      again->must_length == record->must_length &&
                      must_offset(*again) == must_offset(*record),
                  "compiling the same pattern again gives the same hints");
    return 0;
}
