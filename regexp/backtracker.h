// The state of one backtracking search and the steps of an attempt that the
// plain and the marked backtracker share (regexp/backtrack_plain.cpp,
// regexp/backtrack_marked.cpp); regexp/backtrack.cpp runs the start
// positions and hands a search from the one to the other. Every step is
// inline: it is a few instructions of the loop of an attempt.
#pragma once

#include "regexp/backtrack.h"
#include "regexp/error.h"
#include "regexp/regexp.h"
#include "regexp/work.h"

#include <algorithm>
#include <cassert>

namespace regexp_internal {

constexpr std::size_t STACK_CAP_FRAMES = std::size_t{1} << 20;  // 24 MB of frames

// What one attempt at a start position comes to.
enum class Attempt {
    MATCH,        // the slots and the match end are set
    NO_MATCH,
    OVER_CAP,     // the marks or the frames would outgrow their caps
    OVER_BUDGET,  // plain backtracking spent its budget: the attempt goes on marked
};

// What a step does: the attempt goes on at the new node and position, or
// gives back to the last frame, or stops at a cap.
enum class Step { ON, FAIL, OVER_CAP };

class Backtracker {
public:
    using Frame = BacktrackMemory::Frame;
    using FailedRun = BacktrackMemory::FailedRun;
    enum FrameKind : std::uint32_t { UNDO, CHOICE, REPEAT };
    static constexpr std::uint32_t NO_RUN_END = 0xFFFFFFFFu;

    Backtracker(const Program& program, const SearchAids& aids, Subject& subject, BacktrackMemory& memory)
        : program_(program),
          start_bytes_(aids.starts),
          runs_(aids.runs.data()),
          nodes_(program.nodes.data()),
          operands_(program.operands()),
          text_(subject.text()),
          subject_(subject),
          memory_(memory) {}

    // A search with plain attempts that go on marked once they spend the
    // budget, or, not `budgeted`, without a bound (regexp/backtrack_plain.cpp);
    // a search with marked attempts from the start (regexp/backtrack_marked.cpp).
    BacktrackResult run_plain(const Byte* from, bool budgeted, const Byte** starts, const Byte** ends);
    BacktrackResult run_marked(const Byte* from, const Byte** starts, const Byte** ends);

private:
    const Program& program_;
    const StartBytes& start_bytes_;
    const RunRanges* runs_;
    const Node* nodes_;
    const Operands operands_;
    const Byte* text_;
    Subject& subject_;
    BacktrackMemory& memory_;
    FailedRun* failed_ = nullptr;
    std::uint64_t search_ = 0;  // this search's number, which its failed runs hold
    const Byte* slots_[2 * SUBMATCH_SLOTS];  // group starts, then group ends; set by every attempt
    bool marking_ = false;
    bool unrecorded_ = false;  // a slot was set with nothing to undo it: the attempt clears them on failure
    std::size_t columns_ = 0;
    std::uint64_t steps_ = 0;
    std::uint64_t budget_ = 0;
    std::size_t stack_cap_ = STACK_CAP_FRAMES;
    Frame* frames_ = nullptr;
    std::size_t depth_ = 0;
    std::size_t room_ = 0;
    std::int32_t resume_n_ = 0;
    const Byte* resume_p_ = nullptr;

    // The search over the start positions from `from`, each attempt made by
    // `run_attempt` (at, match_end), in the file of each backtracker.
    template <typename RunAttempt>
    BacktrackResult try_starts(const Byte* from, const Byte** starts, const Byte** ends, RunAttempt run_attempt) {
        std::vector<FailedRun>& failed = memory_.failed;
        if (failed.size() < program_.nodes.size()) failed.resize(program_.nodes.size());
        search_ = ++memory_.searches;
        failed_ = failed.data();
        clear_slots();

        const Node& first = nodes_[program_.start];
        const bool starts_with_repeat = first.op == D_STAR || first.op == D_PLUS;
        // A first repeat with a single end and a literal byte after it fails
        // at once where its run is followed by another byte: such a start is
        // passed over without an attempt, and so is the rest of its run.
        const bool screen = starts_with_repeat && first.single_end && first.lookahead != 0 && !first.repeats_any;
        for (const Byte* at = from; at != nullptr; at = next_start(start_bytes_, subject_, at + 1)) {
            if (screen) {
                const Byte* high = run_of(first.table, at);
                if (*high != first.lookahead || (first.op == D_PLUS && high == at)) {
                    at = high;
                    if (*at == 0) break;
                    continue;
                }
            }
            // A start that the program's first literal does not follow fails in
            // its first step too.
            if (first.op == D_LITERAL && !continues_with(at, operands_.texts + first.text, first.length)) {
                if (*at == 0) break;
                continue;
            }
            // So does one whose first state an earlier attempt has run.
            if (marking_ && first.joins && marked(program_.start, at)) {
                if (*at == 0) break;
                continue;
            }
            const Byte* match_end = nullptr;
            const Attempt attempt = run_attempt(at, match_end);
            if (attempt == Attempt::OVER_CAP) return BacktrackResult::OVER_CAP;
            if (attempt == Attempt::MATCH) {
                starts[0] = at;
                ends[0] = match_end;
                for (int slot = 1; slot < SUBMATCH_SLOTS; ++slot) {
                    const bool used = slot <= program_.groups;
                    starts[slot] = used ? slots_[slot] : nullptr;
                    ends[slot] = used ? slots_[SUBMATCH_SLOTS + slot] : nullptr;
                }
                return BacktrackResult::MATCH;
            }
            if (unrecorded_) {
                clear_slots();
                unrecorded_ = false;
            }
            // When the program begins with a repeat, positions inside a run
            // it has failed on fail the same way.
            if (starts_with_repeat) {
                const FailedRun& known = failed_[program_.start];
                if (known.search == search_ && known.from <= at && at <= known.end) at = known.end;
            }
            if (*at == 0) break;
        }
        return BacktrackResult::NO_MATCH;
    }

    // The attempts, each in the file of its backtracker.
    // A plain attempt that spends the budget leaves its stack and slots, and
    // the state it had reached in resume_n_ and resume_p_, for the marked
    // attempt that goes on from there (`resume`).
    Attempt plain_attempt(const Byte* at, const Byte*& match_end);
    Attempt marked_attempt(const Byte* at, bool resume, const Byte*& match_end);
    // Starts marking states; false when the marks would outgrow their cap.
    bool start_marking();

    const std::uint8_t* table(std::int32_t index) const { return operands_.table(index); }

    // The end of the run of table `index`'s members from `p`.
    const Byte* run_of(std::int32_t index, const Byte* p) const { return run_end(p, table(index), runs_[index]); }

    // Whether a state has been started.
    bool marked(std::int32_t row, const Byte* p) const {
        const std::size_t bit = static_cast<std::size_t>(row) * columns_ + static_cast<std::size_t>(p - text_);
        return (memory_.marks[bit >> 6] >> (bit & 63) & 1) != 0;
    }

    // Marks a state as started; true if it had been started before.
    bool visited(std::int32_t row, const Byte* p) {
        assert(marking_ && row < program_.backtrack_states && p >= text_ &&
               static_cast<std::size_t>(p - text_) < columns_);
        return visited_bit(static_cast<std::size_t>(row) * columns_ + static_cast<std::size_t>(p - text_));
    }

    // The same for the state of mark `bit`: the states of a row lie in a
    // row of bits, position after position.
    bool visited_bit(std::size_t bit) {
        assert(bit < static_cast<std::size_t>(program_.backtrack_states) * columns_);
        std::uint64_t& word = memory_.marks[bit >> 6];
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

    // Whether a "*" or "+" entered at `p` is known to fail there.
    bool known_to_fail(std::int32_t n, const Byte* p) const {
        const FailedRun& known = failed_[n];
        return known.search == search_ && known.from <= p && p <= known.end;
    }

    // A "*" or "+" entered at `entry` whose run ends at `run_end` has failed
    // for every end it could give back: so does the same node entered
    // anywhere in [entry, run_end], since its run ends there too.
    void remember_failure(std::int32_t n, const Byte* entry, const Byte* run_end) {
        FailedRun& known = failed_[n];
        if (known.search == search_ && known.end == run_end) {
            if (entry < known.from) known.from = entry;
        } else {
            known = FailedRun{entry, run_end, search_};
        }
    }

    // The node after `node`, at index n, when it passes. Read from the link
    // only when it does not follow in the array: the next step then does not
    // wait for a load, and the loop runs ahead on the predicted branch.
    static std::int32_t go_on(const Node& node, std::int32_t n) {
        if (node.follows) return n + 1;
        return node.op == D_CHOICE ? node.way : node.next;
    }

    bool slots_clear() const {
        for (int slot = 1; slot <= program_.groups; ++slot)
            if (slots_[slot] != nullptr || slots_[SUBMATCH_SLOTS + slot] != nullptr) return false;
        return true;
    }

    void clear_slots() {
        for (int slot = 1; slot <= program_.groups; ++slot) slots_[slot] = slots_[SUBMATCH_SLOTS + slot] = nullptr;
    }

    // Pushes a frame; false when the stack has reached its cap.
    bool push(const Byte* pos, const Byte* cursor, std::uint32_t run, std::int32_t node, FrameKind kind) {
        if (depth_ == room_) {
            if (depth_ >= stack_cap_) return false;
            std::vector<Frame>& stack = memory_.stack;
            if (stack.size() <= depth_) stack.resize(stack.size() < 64 ? 64 : 2 * stack.size());
            frames_ = stack.data();
            room_ = std::min(stack.size(), stack_cap_);
        }
        assert(depth_ < room_ && node >= 0 && static_cast<std::uint32_t>(node) < (1u << 30));
        frames_[depth_++] = Frame{pos, cursor, run, static_cast<std::uint32_t>(node) << 2 | kind};
        return true;
    }

    // The start of an attempt: an empty stack, and the slots clear, since
    // every slot an attempt sets is undone when it fails.
    void begin_attempt() {
        assert(slots_clear());
        frames_ = memory_.stack.data();
        room_ = std::min(memory_.stack.size(), stack_cap_);
        depth_ = 0;
    }

    // The step of an assertion and of a byte node, as node.h says they
    // pass: on, or to the last frame.
    static Step pass_if(bool holds, const Node& node, std::int32_t& n) {
        if (!holds) return Step::FAIL;
        n = go_on(node, n);
        return Step::ON;
    }
    static Step take_to(const Byte* after, const Node& node, std::int32_t& n, const Byte*& p) {
        if (after == nullptr) return Step::FAIL;
        p = after;
        n = go_on(node, n);
        return Step::ON;
    }

    // A choice: a way that cannot go on with the byte at hand is not tried,
    // nor kept to try later.
    Step choose(const Node& node, std::int32_t& n, const Byte* p) {
        const bool later = node.next_way_table < 0 || table(node.next_way_table)[*p];
        if (node.way_table >= 0 && !table(node.way_table)[*p]) {
            if (!later) return Step::FAIL;
            n = node.next_way;
            return Step::ON;
        }
        if (later && !push(p, nullptr, 0, node.next_way, CHOICE)) return Step::OVER_CAP;
        n = go_on(node, n);
        return Step::ON;
    }

    // Sets a group's slot to `p`, keeping the old value where a frame below
    // can come back to it; false when the stack has reached its cap.
    bool set_slot(const Node& node, const Byte* p) {
        const int slot = node.op == D_GROUP_START ? node.slot : SUBMATCH_SLOTS + node.slot;
        if (depth_ > 0) {
            if (!push(slots_[slot], nullptr, 0, slot, UNDO)) return false;
        } else {
            unrecorded_ = true;
        }
        slots_[slot] = p;
        return true;
    }
    Step mark_group(const Node& node, std::int32_t& n, const Byte* p) {
        if (!set_slot(node, p)) return Step::OVER_CAP;
        n = go_on(node, n);
        return Step::ON;
    }

    // A repeat over a node that it cannot count (only in a damaged program):
    // reported, and taken as no repeat at all.
    static Step repeat_uncountable(const Node& node, std::int32_t& n, const Byte* p) {
        regexp_error("internal foulup");
        if (node.op == D_PLUS || (node.lookahead != 0 && *p != node.lookahead)) return Step::FAIL;
        n = go_on(node, n);
        return Step::ON;
    }

    // A repeat's run from `low` to `high` (the ends it can give back), tried
    // from its highest end that the continuation's first byte can follow,
    // with a frame to give back from; `run` is what remember_failure needs.
    Step repeat_from_highest(const Node& node, std::int32_t& n, const Byte*& p, const Byte* low, const Byte* high,
                             std::uint32_t run) {
        const Byte* q = high;
        if (node.lookahead != 0) {
            q = last_of(low, high, node.lookahead);
            if (q == nullptr) {
                if (run != NO_RUN_END) remember_failure(n, p, high);
                return Step::FAIL;
            }
        }
        if (!push(low, q, run, n, REPEAT)) return Step::OVER_CAP;
        p = q;
        n = go_on(node, n);
        return Step::ON;
    }

    // The step of any node but D_END, a repeat's by `repeat` (node), which
    // the two backtrackers take each in its own way.
    template <typename Repeat>
    __attribute__((always_inline)) Step take_node(const Node& node, std::int32_t& n, const Byte*& p, Repeat repeat) {
        switch (node.op) {
#define REGEXP_ASSERTION_STEP(kind) \
    case kind: return pass_if(Assertion<kind>::holds(text_, p), node, n);
            REGEXP_ASSERTION_KINDS(REGEXP_ASSERTION_STEP)
#undef REGEXP_ASSERTION_STEP
#define REGEXP_BYTE_STEP(kind) \
    case kind: return take_to(take_bytes<kind>(operands_, node, p), node, n, p);
            REGEXP_BYTE_KINDS(REGEXP_BYTE_STEP)
#undef REGEXP_BYTE_STEP
            case D_CHOICE: return choose(node, n, p);
            case D_GROUP_START:
            case D_GROUP_END: return mark_group(node, n, p);
            case D_STAR:
            case D_PLUS: return repeat(node);
            case D_BAD_KIND: regexp_error("memory corruption"); return Step::FAIL;
            default: regexp_error("corrupted pointers"); return Step::FAIL;
        }
    }

    // Gives back to the last frame that offers another way: restores the
    // slots above it, and resumes at the choice's next way or at the
    // repeat's next lower end. False when no frame is left: the attempt
    // has failed.
    bool give_back(std::int32_t& n, const Byte*& p) {
        for (;;) {
            if (depth_ == 0) return false;
            Frame& frame = frames_[depth_ - 1];
            const std::int32_t index = static_cast<std::int32_t>(frame.tagged >> 2);
            switch (frame.tagged & 3) {
                case UNDO:
                    slots_[index] = frame.pos;
                    --depth_;
                    continue;
                case CHOICE:
                    p = frame.pos;
                    n = index;
                    --depth_;
                    return true;
                default: {
                    const Node& node = nodes_[index];
                    const Byte* low = frame.pos;
                    const Byte* q = frame.cursor == low ? nullptr : frame.cursor - 1;
                    if (q != nullptr && node.lookahead != 0) q = last_of(low, q, node.lookahead);
                    if (q == nullptr) {
                        if (frame.run != NO_RUN_END)
                            remember_failure(index, node.op == D_PLUS ? low - 1 : low, low + frame.run);
                        --depth_;
                        continue;
                    }
                    frame.cursor = q;
                    p = q;
                    n = go_on(node, index);
                    return true;
                }
            }
        }
    }
};

}  // namespace regexp_internal
