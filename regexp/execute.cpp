// The matcher. It finds the match that recursive backtracking over the node
// program would find (leftmost start, then backtracking order, each group
// reporting its last pass) with three interchangeable strategies:
//
//  - plain backtracking with an explicit stack, which is the fastest on
//    ordinary patterns;
//  - the same backtracking with a visited mark per (node, position) state.
//    The dialect has no backreferences and refuses "*" and "+" on anything
//    that can match the empty text, so whether the program can finish from a
//    state depends on that state alone: a state met a second time has already
//    failed and is skipped. Every state runs at most once, which bounds the
//    work by nodes x (subject length + 1). A search switches to this as soon
//    as it has spent a small budget of steps;
//  - for subjects so long that the marks would take too much memory, a
//    priority-ordered simulation of the program (each thread keeps its own
//    group slots), whose memory does not grow with the subject.
#include "regexp/error.h"
#include "regexp/internal.h"
#include "regexp/node_program.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace regexp_internal {
namespace {

constexpr std::size_t kMemoCapBits = std::size_t{32} << 20;  // 4 MB of marks
constexpr std::size_t kStackCapFrames = std::size_t{1} << 20;  // 24 MB of frames
constexpr int kCaps = 2 * SUBMATCH_SLOTS;  // group starts, then group ends

enum FrameKind : std::uint32_t { kUndo, kChoice, kRepeat };

constexpr std::uint32_t kNoRunEnd = 0xFFFFFFFFu;

// A backtracking frame: undo a group slot, resume at another alternative, or
// give back one more repeat of a "*" or "+".
struct Frame {
    const Byte* pos;       // kUndo: old slot value; kChoice: position; kRepeat: lowest end
    const Byte* cursor;    // kRepeat: the end tried last
    std::uint32_t run;     // kRepeat: run end minus lowest end, kNoRunEnd if not known
    std::uint32_t tagged;  // node (or slot) << 2 | kind
};

// A stretch of positions from which a "*" or "+" node is known to fail.
struct FailedRun {
    const Byte* from = nullptr;
    const Byte* end = nullptr;  // the run end; null: nothing known
};

struct Thread {
    std::int32_t node;
    std::int32_t step;  // D_LITERAL: bytes already matched; D_PLUS: 1 after the first repeat
    std::int32_t caps;  // offset in the list's slot pool
};

// The threads of one position, in priority order; each state at most once.
struct ThreadList {
    std::vector<Thread> threads;
    std::vector<const Byte*> slots;
    std::size_t count = 0;
    void reserve(std::size_t states, std::size_t width) {
        if (threads.size() < states) threads.resize(states);
        if (slots.size() < states * width) slots.resize(states * width);
        count = 0;
    }
};

}  // namespace

struct Scratch {
    std::vector<Frame> stack;
    std::vector<FailedRun> failed;  // per node
    std::vector<std::uint64_t> memo;
    std::vector<std::uint32_t> onlist;
    ThreadList lists[2];
    struct Work {
        std::int32_t node;
        std::int32_t step;  // -1: restore `slot` to `old`
        std::int32_t slot;
        const Byte* old;
    };
    std::vector<Work> work;
    bool busy = false;
};

void free_scratch(Scratch* scratch) { delete scratch; }

namespace {

class Search {
public:
    Search(const Program& program, Subject& subject, Scratch& scratch)
        : program_(program),
          nodes_(program.nodes.data()),
          tables_(program.tables.data()),
          texts_(program.texts.data()),
          subject_(subject.text()),
          whole_(subject),
          scratch_(scratch) {}

    // 1 and the slots filled on a match, 0 otherwise. `attempted` tells
    // whether some position could begin a match.
    int run(SearchMode mode, const Byte** starts, const Byte** ends, bool& attempted) {
        if (mode == SearchMode::kSimulate) return simulate(starts, ends, attempted);
        if (mode == SearchMode::kMemo) {
            if (!enter_memo()) return simulate(starts, ends, attempted);
        } else if (mode == SearchMode::kPlain) {
            budget_ = ~std::uint64_t{0};
            stack_cap_ = ~std::size_t{0};
        }
        std::vector<FailedRun>& failed = scratch_.failed;
        if (failed.size() < program_.nodes.size()) failed.resize(program_.nodes.size());
        for (std::int32_t n : program_.repeat_nodes) failed[static_cast<std::size_t>(n)] = FailedRun{};
        failed_ = failed.data();
        // Every slot an attempt sets is undone when it fails, so the slots
        // are clear at the start of every attempt.
        for (int slot = 1; slot <= program_.groups; ++slot) caps_[slot] = caps_[SUBMATCH_SLOTS + slot] = nullptr;

        const std::uint8_t first_op = nodes_[program_.start].op;
        const bool starts_with_repeat = first_op == D_STAR || first_op == D_PLUS;
        for (const Byte* at = subject_; (at = next_candidate(at)) != nullptr; ++at) {
            attempted = true;
            const Byte* match_end = nullptr;
            const int found = attempt(at, match_end);
            if (found < 0) return simulate(starts, ends, attempted);
            if (found > 0) {
                starts[0] = at;
                ends[0] = match_end;
                for (int slot = 1; slot < SUBMATCH_SLOTS; ++slot) {
                    const bool used = slot <= program_.groups;
                    starts[slot] = used ? caps_[slot] : nullptr;
                    ends[slot] = used ? caps_[SUBMATCH_SLOTS + slot] : nullptr;
                }
                return 1;
            }
            // When the program begins with a repeat, positions inside a run
            // it has failed on fail the same way.
            if (starts_with_repeat) {
                const FailedRun& known = failed_[program_.start];
                if (known.end != nullptr && known.from <= at && at <= known.end) at = known.end;
            }
            if (*at == 0) break;
        }
        return 0;
    }

private:
    const Program& program_;
    const Node* nodes_;
    const std::uint8_t* tables_;
    const Byte* texts_;
    const Byte* subject_;
    Subject& whole_;
    Scratch& scratch_;
    FailedRun* failed_ = nullptr;
    const Byte* caps_[kCaps];  // set by every attempt
    bool memo_ = false;
    std::size_t columns_ = 0;
    std::uint64_t steps_ = 0;
    std::uint64_t budget_ = 2048;
    std::size_t stack_cap_ = kStackCapFrames;
    Frame* frames_ = nullptr;
    std::size_t depth_ = 0;
    std::size_t room_ = 0;

    const std::uint8_t* table(std::int32_t index) const { return tables_ + 256 * static_cast<std::size_t>(index); }

    const Byte* end() { return whole_.end(); }

    // The next position, from `at` on, where a match can begin; null if none.
    const Byte* next_candidate(const Byte* at) {
        if (program_.first_any) return at;
        if (at == subject_) {
            if (program_.start_any || program_.start_first[*at]) return at;
            if (*at == 0) return nullptr;
            ++at;
        }
        const Byte* found = nullptr;
        if (program_.first_count == 1) {
            found = find_byte(at, program_.first_bytes[0]);
        } else if (program_.first_count > 1) {
            found = find_first_of(at, end(), program_.first, program_.first_bytes, program_.first_count);
        }
        if (found == nullptr && program_.first_at_end) found = end();
        return found;
    }

    bool enter_memo() {
        columns_ = static_cast<std::size_t>(end() - subject_) + 1;
        const std::size_t bits = static_cast<std::size_t>(program_.memo_rows) * columns_;
        if (bits / columns_ != static_cast<std::size_t>(program_.memo_rows) || bits > kMemoCapBits) return false;
        scratch_.memo.assign((bits + 63) / 64, 0);
        memo_ = true;
        return true;
    }

    // Marks a state as started; true if it had been started before.
    bool visited(std::int32_t row, const Byte* p) {
        const std::size_t bit = static_cast<std::size_t>(row) * columns_ + static_cast<std::size_t>(p - subject_);
        std::uint64_t& word = scratch_.memo[bit >> 6];
        const std::uint64_t mask = std::uint64_t{1} << (bit & 63);
        const bool seen = (word & mask) != 0;
        word |= mask;
        return seen;
    }

    // The highest position in [low, high] that holds `c`, or null.
    static const Byte* last_of(const Byte* low, const Byte* high, Byte c) {
        for (std::size_t i = static_cast<std::size_t>(high - low) + 1; i-- > 0;) {
            if (low[i] == c) return low + i;
        }
        return nullptr;
    }

    // A "*" or "+" entered at `entry` whose run ends at `run_end` has failed
    // for every end it could give back: so does the same node entered
    // anywhere in [entry, run_end], since its run ends there too.
    void remember_failure(std::int32_t n, const Byte* entry, const Byte* run_end) {
        FailedRun& known = failed_[n];
        if (known.end == run_end) {
            if (entry < known.from) known.from = entry;
        } else {
            known.from = entry;
            known.end = run_end;
        }
    }

    // Pushes a frame; false when the stack has reached its cap.
    bool push(const Byte* pos, const Byte* cursor, std::uint32_t run, std::int32_t node, FrameKind kind) {
        if (depth_ == room_) {
            if (depth_ >= stack_cap_) return false;
            std::vector<Frame>& stack = scratch_.stack;
            if (stack.size() <= depth_) stack.resize(stack.size() < 64 ? 64 : 2 * stack.size());
            frames_ = stack.data();
            room_ = std::min(stack.size(), stack_cap_);
        }
        frames_[depth_++] = Frame{pos, cursor, run, static_cast<std::uint32_t>(node) << 2 | kind};
        return true;
    }

    // Runs the program from one start position. 1: match (caps_ and
    // match_end set), 0: none, -1: the stack outgrew its cap.
    int attempt(const Byte* at, const Byte*& match_end) {
        frames_ = scratch_.stack.data();
        room_ = std::min(scratch_.stack.size(), stack_cap_);
        depth_ = 0;
        const Byte* p = at;
        std::int32_t n = program_.start;
        for (;;) {
            if (memo_) {
                if (visited(n, p)) goto fail;
            } else if (++steps_ > budget_) {
                if (!enter_memo()) return -1;
                visited(n, p);
            }
            {
                const Node& node = nodes_[n];
                switch (node.op) {
                    case D_END:
                        match_end = p;
                        return 1;
                    case D_LINE_START:
                        if (p != subject_) goto fail;
                        n = node.next;
                        continue;
                    case D_LINE_END:
                        if (*p != 0) goto fail;
                        n = node.next;
                        continue;
                    case D_SET:
                        if (!table(node.set)[*p]) goto fail;
                        ++p;
                        n = node.next;
                        continue;
                    case D_CHAR:
                        if (*p != node.ch) goto fail;
                        ++p;
                        n = node.next;
                        continue;
                    case D_LITERAL: {
                        const Byte* text = texts_ + node.literal;
                        if (*p != *text || !continues_with(p + 1, text + 1, node.length - 1)) goto fail;
                        p += node.length;
                        n = node.next;
                        continue;
                    }
                    case D_CHOICE:
                        if (!push(p, nullptr, 0, node.other, kChoice)) return -1;
                        n = node.operand;
                        continue;
                    case D_GROUP_START:
                    case D_GROUP_END: {
                        const int slot = node.op == D_GROUP_START ? node.slot : SUBMATCH_SLOTS + node.slot;
                        if (!push(caps_[slot], nullptr, 0, slot, kUndo)) return -1;
                        caps_[slot] = p;
                        n = node.next;
                        continue;
                    }
                    case D_STAR:
                    case D_PLUS: {
                        const bool plus = node.op == D_PLUS;
                        if (node.foulup) {
                            regexp_error("internal foulup");
                            if (plus || (node.ch != 0 && *p != node.ch)) goto fail;
                            n = node.next;
                            continue;
                        }
                        const FailedRun& known = failed_[n];
                        if (known.end != nullptr && known.from <= p && p <= known.end) goto fail;
                        const std::uint8_t* members = table(node.set);
                        const Byte* low;
                        const Byte* high;
                        std::uint32_t run = kNoRunEnd;
                        if (!memo_) {
                            if (node.any) {
                                high = end();
                            } else {
                                high = p;
                                while (members[*high]) ++high;
                            }
                            steps_ += static_cast<std::uint64_t>(high - p);
                            low = plus ? p + 1 : p;
                            if (high < low) goto fail;
                            if (static_cast<std::size_t>(high - low) < kNoRunEnd)
                                run = static_cast<std::uint32_t>(high - low);
                        } else {
                            // In marked mode a repeat is the chain of states "one
                            // more repeat from here, else the continuation": a
                            // run stops early where such a state already failed.
                            std::int32_t row = n;
                            const Byte* x = p;
                            if (plus) {
                                if (!members[*p]) goto fail;
                                x = p + 1;
                                row = node.srow;
                                if (visited(row, x)) goto fail;
                            }
                            low = x;
                            while (members[*x] && !visited(row, x + 1)) ++x;
                            high = x;
                        }
                        const Byte* q = high;
                        if (node.ch != 0) {
                            q = last_of(low, high, node.ch);
                            if (q == nullptr) {
                                if (run != kNoRunEnd) remember_failure(n, p, high);
                                goto fail;
                            }
                        }
                        if (!push(low, q, run, n, kRepeat)) return -1;
                        p = q;
                        n = node.next;
                        continue;
                    }
                    case D_BAD_KIND:
                        regexp_error("memory corruption");
                        goto fail;
                    default:
                        regexp_error("corrupted pointers");
                        goto fail;
                }
            }
        fail:
            for (;;) {
                if (depth_ == 0) return 0;
                Frame& frame = frames_[depth_ - 1];
                const std::int32_t index = static_cast<std::int32_t>(frame.tagged >> 2);
                switch (frame.tagged & 3) {
                    case kUndo:
                        caps_[index] = frame.pos;
                        --depth_;
                        continue;
                    case kChoice:
                        p = frame.pos;
                        n = index;
                        --depth_;
                        break;
                    default: {
                        const Node& node = nodes_[index];
                        const Byte* low = frame.pos;
                        const Byte* q = frame.cursor == low ? nullptr : frame.cursor - 1;
                        if (q != nullptr && node.ch != 0) q = last_of(low, q, node.ch);
                        if (q == nullptr) {
                            if (frame.run != kNoRunEnd)
                                remember_failure(index, node.op == D_PLUS ? low - 1 : low, low + frame.run);
                            --depth_;
                            continue;
                        }
                        frame.cursor = q;
                        p = q;
                        n = node.next;
                        break;
                    }
                }
                break;
            }
        }
    }

    // --- Priority-ordered simulation -------------------------------------

    std::int32_t state_id(std::int32_t n, std::int32_t step) const {
        const Node& node = nodes_[n];
        if (step == 0) return n;
        return node.op == D_PLUS ? node.srow : node.sim_id + step - 1;
    }

    // Adds the threads that the program reaches from (n, step) at position p
    // without consuming, in backtracking order; `caps` is restored on return.
    void add(ThreadList& list, std::uint32_t generation, std::int32_t n, std::int32_t step, const Byte* p,
             const Byte** caps) {
        // Every state is expanded once per position and pushes at most two
        // items, so the work stack never outgrows twice the states.
        Scratch::Work* work = scratch_.work.data();
        std::size_t top = 0;
        std::uint32_t* onlist = scratch_.onlist.data();
        const int width = 1 + 2 * program_.groups;
        auto push_work = [&](const Scratch::Work& item) { work[top++] = item; };
        work[top++] = {n, step, 0, nullptr};
        while (top > 0) {
            // Fields are read one by one: the item was just stored field by
            // field, and a wider load of it would stall.
            --top;
            const std::int32_t item_step = work[top].step;
            if (item_step < 0) {
                caps[work[top].slot] = work[top].old;
                continue;
            }
            const std::int32_t item_node = work[top].node;
            const std::int32_t id = state_id(item_node, item_step);
            if (onlist[static_cast<std::size_t>(id)] == generation) continue;
            onlist[static_cast<std::size_t>(id)] = generation;
            const Node& node = nodes_[item_node];
            auto keep = [&]() {
                const auto at = static_cast<std::int32_t>(list.count * static_cast<std::size_t>(width));
                list.threads[list.count++] = {item_node, item_step, at};
                std::memcpy(list.slots.data() + at, caps, sizeof(const Byte*) * static_cast<std::size_t>(width));
            };
            switch (node.op) {
                case D_END:
                case D_SET:
                case D_CHAR:
                case D_LITERAL:
                    keep();
                    break;
                case D_PLUS:
                    if (node.foulup) {
                        regexp_error("internal foulup");
                        break;
                    }
                    keep();
                    if (item_step == 1 && (node.ch == 0 || *p == node.ch)) push_work({node.next, 0, 0, nullptr});
                    break;
                case D_STAR:
                    if (node.foulup) {
                        regexp_error("internal foulup");
                    } else {
                        keep();
                    }
                    if (node.ch == 0 || *p == node.ch) push_work({node.next, 0, 0, nullptr});
                    break;
                case D_CHOICE:
                    push_work({node.other, 0, 0, nullptr});
                    push_work({node.operand, 0, 0, nullptr});
                    break;
                case D_GROUP_START:
                case D_GROUP_END: {
                    const int slot = node.op == D_GROUP_START ? node.slot : program_.groups + node.slot;
                    push_work({0, -1, slot, caps[slot]});
                    caps[slot] = p;
                    push_work({node.next, 0, 0, nullptr});
                    break;
                }
                case D_LINE_START:
                    if (p == subject_) push_work({node.next, 0, 0, nullptr});
                    break;
                case D_LINE_END:
                    if (*p == 0) push_work({node.next, 0, 0, nullptr});
                    break;
                case D_BAD_KIND:
                    regexp_error("memory corruption");
                    break;
                default:
                    regexp_error("corrupted pointers");
                    break;
            }
        }
    }

    int simulate(const Byte** starts, const Byte** ends, bool& attempted) {
        const auto states = static_cast<std::size_t>(program_.sim_states);
        scratch_.onlist.assign(states, 0);
        if (scratch_.work.size() < 2 * states + 2) scratch_.work.resize(2 * states + 2);
        std::uint32_t generation = 1;
        // A thread's slots: where its attempt began, then the starts and the
        // ends of the program's groups.
        const int width = 1 + 2 * program_.groups;
        ThreadList* current = &scratch_.lists[0];
        ThreadList* following = &scratch_.lists[1];
        current->reserve(states, static_cast<std::size_t>(width));
        following->reserve(states, static_cast<std::size_t>(width));
        bool matched = false;
        const std::size_t slot_bytes = sizeof(const Byte*) * static_cast<std::size_t>(width);
        const Byte* best[kCaps + 1];
        const Byte* best_end = nullptr;
        const Byte* caps[kCaps + 1];
        const Byte* pending = next_candidate(subject_);
        for (const Byte* p = subject_;; ++p) {
            if (!matched) {
                if (pending != nullptr && pending < p) pending = next_candidate(p);
                if (current->count == 0) {
                    if (pending == nullptr) break;
                    if (pending != p) {
                        p = pending;
                        ++generation;
                    }
                }
                if (pending == p) {
                    attempted = true;
                    for (int slot = 1; slot < width; ++slot) caps[slot] = nullptr;
                    caps[0] = p;
                    add(*current, generation, program_.start, 0, p, caps);
                }
            }
            ++generation;
            following->count = 0;
            const Byte c = *p;
            for (std::size_t i = 0; i < current->count; ++i) {
                const Thread thread = current->threads[i];
                const Node& node = nodes_[thread.node];
                const Byte* const* own = current->slots.data() + thread.caps;
                std::int32_t to_node = -1;
                std::int32_t to_step = 0;
                switch (node.op) {
                    case D_END:
                        matched = true;
                        std::memcpy(best, own, slot_bytes);
                        best_end = p;
                        break;
                    case D_SET:
                        if (table(node.set)[c]) to_node = node.next;
                        break;
                    case D_CHAR:
                        if (c == node.ch) to_node = node.next;
                        break;
                    case D_LITERAL:
                        if (c == texts_[node.literal + thread.step]) {
                            if (thread.step + 1 < node.length) {
                                to_node = thread.node;
                                to_step = thread.step + 1;
                            } else {
                                to_node = node.next;
                            }
                        }
                        break;
                    case D_STAR:
                        if (table(node.set)[c]) to_node = thread.node;
                        break;
                    default:  // D_PLUS
                        if (table(node.set)[c]) {
                            to_node = thread.node;
                            to_step = 1;
                        }
                        break;
                }
                if (node.op == D_END) break;
                if (to_node >= 0) {
                    std::memcpy(caps, own, slot_bytes);
                    add(*following, generation, to_node, to_step, p + 1, caps);
                }
            }
            std::swap(current, following);
            if (c == 0 || (matched && current->count == 0)) break;
        }
        if (!matched) return 0;
        starts[0] = best[0];
        ends[0] = best_end;
        for (int slot = 1; slot < SUBMATCH_SLOTS; ++slot) {
            const bool used = slot <= program_.groups;
            starts[slot] = used ? best[slot] : nullptr;
            ends[slot] = used ? best[program_.groups + slot] : nullptr;
        }
        return 1;
    }
};

}  // namespace

int execute_with_mode(regexp* record, const char* subject, SearchMode mode) {
    if (record == nullptr || subject == nullptr) {
        regexp_error("NULL parameter");
        return 0;
    }
    const Byte* code = code_of(record);
    if (code[0] != PROGRAM_MAGIC) {
        regexp_error("corrupted program");
        return 0;
    }
    BlockHeader* header = header_of(record);
    if (header->program == nullptr) header->program = decode_program(record, header->program_size);
    const Program& program = *header->program;

    Subject whole(reinterpret_cast<const Byte*>(subject));
    const Byte* text = whole.text();
    // Whether a match can begin only at the first position.
    const bool anchored = !program.first_any && program.first_count == 0 && !program.first_at_end;

    // The record's own hints decide whether any attempt runs at all, which
    // decides whether the tables are cleared when nothing matches.
    const std::uint8_t* tables = program.tables.data();
    if (record->must_text != nullptr && find_needle(whole, program.must, tables) == nullptr) return 0;
    int found = 0;
    bool attempted = record->anchored || record->start_char == 0;
    const Byte* starts[SUBMATCH_SLOTS];
    const Byte* ends[SUBMATCH_SLOTS];
    if (program.pure_literal && mode == SearchMode::kAuto) {
        const std::vector<Byte>& literal = program.literal_text;
        const auto length = static_cast<std::int32_t>(literal.size());
        const Byte* at = nullptr;
        if (program.pure_anchored) {
            if (*text == literal[0] && continues_with(text + 1, literal.data() + 1, length - 1)) at = text;
        } else {
            // Every match begins with the first byte, which is also the start
            // character: scanning for it tells whether an attempt would run.
            for (const Byte* p = text; (p = find_byte(p, literal[0])) != nullptr; ++p) {
                attempted = true;
                if (continues_with(p + 1, literal.data() + 1, length - 1)) {
                    at = p;
                    break;
                }
            }
        }
        if (at != nullptr) {
            found = 1;
            starts[0] = at;
            ends[0] = at + length;
            for (int slot = 1; slot < SUBMATCH_SLOTS; ++slot) starts[slot] = ends[slot] = nullptr;
        }
    } else if (anchored && !program.start_any && !program.start_first[*text]) {
        // The one attempt would fail at its first byte.
    } else if (!anchored && !program.required.empty() && find_needle(whole, program.required, tables) == nullptr) {
        // Only tables that hold a match need to know whether the start
        // character would have let an attempt run.
        if (record->start_char != 0 && !record->anchored && record->match_start[0] != nullptr)
            attempted = find_byte(text, static_cast<Byte>(record->start_char)) != nullptr;
    } else {
        // Each record keeps its own working memory, so searches of different
        // records never share any; an error handler that searches the same
        // record from inside its search gets memory of its own.
        if (header->scratch == nullptr) header->scratch = new Scratch;
        std::unique_ptr<Scratch> nested;
        Scratch* scratch = header->scratch;
        if (scratch->busy) {
            nested = std::make_unique<Scratch>();
            scratch = nested.get();
        }
        scratch->busy = true;
        found = Search(program, whole, *scratch).run(mode, starts, ends, attempted);
        scratch->busy = false;
    }
    if (found == 0 && record->start_char != 0 && !record->anchored && program.first_any) {
        // A damaged program is tried everywhere; the start character still
        // decides whether the search would have attempted anything.
        attempted = find_byte(text, static_cast<Byte>(record->start_char)) != nullptr;
    }
    if (found == 0) {
        // The tables are either all clear or hold a match, which always sets
        // slot 0: only then is there anything to clear.
        if (attempted && record->match_start[0] != nullptr) {
            static const char* const kClear[SUBMATCH_SLOTS] = {};
            std::memcpy(record->match_start, kClear, sizeof kClear);
            std::memcpy(record->match_end, kClear, sizeof kClear);
        }
        return 0;
    }
    for (int slot = 0; slot < SUBMATCH_SLOTS; ++slot) {
        record->match_start[slot] = reinterpret_cast<const char*>(starts[slot]);
        record->match_end[slot] = reinterpret_cast<const char*>(ends[slot]);
    }
    return 1;
}

}  // namespace regexp_internal

int regexp_execute(regexp* record, const char* subject) {
    return regexp_internal::execute_with_mode(record, subject, regexp_internal::SearchMode::kAuto);
}
