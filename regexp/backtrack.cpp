// Backtracking over the decoded program with an explicit stack. It finds the
// match that recursive backtracking over the node program finds: the first
// position at which the program succeeds, and there the first way through it
// in backtracking order (a repeat longest first, giving back one character
// at a time; the ways of a choice from left to right), each group reporting
// its last pass.
//
// Plain backtracking is the fastest on ordinary patterns, but it has no
// bound: '(a+)+b' doubles its work with each further 'a' of a subject
// without a 'b'. So a search starts to mark the states it runs, a node at a
// position, as soon as it has spent a small budget of steps. The dialect has
// no backreferences and refuses "*" and "+" on anything that can match the
// empty text, so whether the program can finish from a state depends on that
// state alone: a state met a second time has already failed and is skipped.
// Only the states of joins are marked (a node that more than one node goes
// on to, or a repeat: regexp/program.h). Any other node has one predecessor,
// and runs at a position at most as often as that predecessor at the one
// position it passes from, or, after a repeat, as the repeat's marked state
// for that end (marked, a repeat is a chain of states "one more repeat from
// here, else the continuation", one per position); by induction, at most
// once. Every state then runs
// at most once, which bounds the work by states x
// (subject length + 1), the states being the nodes and one more for each
// "+". The marks take one bit per state and position; when they would take
// more than MARK_CAP_BITS, or the stack more than STACK_CAP_FRAMES frames,
// the backtracker stops undecided and the search goes on with the
// simulation (regexp/simulate.cpp), whose memory does not grow with the
// subject. It also stops undecided when it spends its budget on a subject
// of more than LONG_SUBJECT_BYTES: the search then first finds whether
// the subject holds a match at all and where the leftmost one begins
// (regexp/leftmost.cpp), which costs far less than marking states over all
// of it, and runs it marked from that start only when there is one.
//
// The stack keeps only what a failure can come back to: a choice's second
// way only where it can go on with the byte at hand, and the old value of a
// group slot only when some frame lies below it; a slot set with nothing
// below is cleared when its attempt fails instead. A choice's first way is
// not tried where it cannot go on with the byte at hand.
//
// A repeat of one character is counted in a flat loop and then given back
// from its longest run, skipping the ends that the continuation's first byte
// cannot follow. Where the continuation cannot begin with a repeated byte,
// or reaches the end at once, only the longest run can lead on, and the
// repeat keeps no frame; a literal byte that follows it, the group marks
// after that, a literal byte after those and the marks after it are passed
// in the same step, and so is such a repeat right after them. A run is
// scanned sixteen bytes at a time where the repeat's set is a few ranges of
// bytes. A run that a repeat has failed on is remembered: the same repeat
// entered anywhere inside it fails at once, and when the program begins
// with the repeat, no position inside it is tried as a start. A repeat
// without a frame remembers its run as soon as it has run it, since the
// attempt comes back to the repeat only after the one way on from the run's
// end has failed. When the program begins with such a repeat and a literal
// byte after it, a start whose run ends at another byte fails in its first
// node, and is passed over without an attempt; so is a start that the
// program's first literal does not follow, and, in a marked run, one whose
// first state an earlier attempt has run.
#include "regexp/backtrack.h"

#include "regexp/error.h"
#include "regexp/regexp.h"
#include "regexp/work.h"

#include <algorithm>
#include <cassert>

namespace regexp_internal {
namespace {

constexpr std::size_t MARK_CAP_BITS = std::size_t{32} << 20;  // 4 MB of marks
constexpr std::size_t STACK_CAP_FRAMES = std::size_t{1} << 20;  // 24 MB of frames
constexpr std::uint64_t PLAIN_BUDGET_STEPS = 2048;
constexpr std::size_t LONG_SUBJECT_BYTES = std::size_t{1} << 16;

using Frame = BacktrackMemory::Frame;
using FailedRun = BacktrackMemory::FailedRun;

enum FrameKind : std::uint32_t { UNDO, CHOICE, REPEAT };

constexpr std::uint32_t NO_RUN_END = 0xFFFFFFFFu;

class Backtracker {
public:
    Backtracker(const Program& program, const SearchAids& aids, Subject& subject, BacktrackMemory& memory)
        : program_(program),
          start_bytes_(aids.starts),
          runs_(aids.runs.data()),
          nodes_(program.nodes.data()),
          tables_(program.tables.data()),
          texts_(program.texts.data()),
          text_(subject.text()),
          subject_(subject),
          memory_(memory) {}

    BacktrackResult run(const Byte* from, Marking marking, const Byte** starts, const Byte** ends) {
        if (marking == Marking::NEVER) {
            budget_ = ~std::uint64_t{0};
            stack_cap_ = ~std::size_t{0};
        } else if (marking == Marking::FROM_START && !start_marking()) {
            return BacktrackResult::OVER_CAP;
        }
        std::vector<FailedRun>& failed = memory_.failed;
        if (failed.size() < program_.nodes.size()) failed.resize(program_.nodes.size());
        search_ = ++memory_.searches;
        failed_ = failed.data();
        // Every slot an attempt sets is undone when it fails, so the slots
        // are clear at the start of every attempt.
        for (int slot = 1; slot <= program_.groups; ++slot) slots_[slot] = slots_[SUBMATCH_SLOTS + slot] = nullptr;

        const Node& first = nodes_[program_.start];
        const bool starts_with_repeat = first.op == D_STAR || first.op == D_PLUS;
        // A first repeat with a single end and a literal byte after it fails
        // at once where its run is followed by another byte: such a start is
        // passed over without an attempt, and so is the rest of its run.
        const bool screen = starts_with_repeat && first.single_end && first.lookahead != 0 && !first.repeats_any;
        for (const Byte* at = from; at != nullptr;
             at = next_start(start_bytes_, subject_, at + 1)) {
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
            if (first.op == D_LITERAL && !continues_with(at, texts_ + first.text, first.length)) {
                if (*at == 0) break;
                continue;
            }
            // So does one whose first state an earlier attempt has run.
            if (marking_ && first.joins && marked(program_.start, at)) {
                if (*at == 0) break;
                continue;
            }
            const Byte* match_end = nullptr;
            const int found = attempt(at, match_end);
            if (found < 0) return BacktrackResult::OVER_CAP;
            if (found > 0) {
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
                for (int slot = 1; slot <= program_.groups; ++slot)
                    slots_[slot] = slots_[SUBMATCH_SLOTS + slot] = nullptr;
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

private:
    const Program& program_;
    const StartBytes& start_bytes_;
    const RunRanges* runs_;
    const Node* nodes_;
    const std::uint8_t* tables_;
    const Byte* texts_;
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
    std::uint64_t budget_ = PLAIN_BUDGET_STEPS;
    std::size_t stack_cap_ = STACK_CAP_FRAMES;
    Frame* frames_ = nullptr;
    std::size_t depth_ = 0;
    std::size_t room_ = 0;

    const std::uint8_t* table(std::int32_t index) const { return tables_ + 256 * static_cast<std::size_t>(index); }

    // The end of the run of table `index`'s members from `p`.
    const Byte* run_of(std::int32_t index, const Byte* p) const { return run_end(p, table(index), runs_[index]); }

    // Starts marking states; false when the marks would outgrow their cap.
    bool start_marking() {
        columns_ = static_cast<std::size_t>(subject_.end() - text_) + 1;
        const auto states = static_cast<std::size_t>(program_.backtrack_states);
        const std::size_t bits = states * columns_;
        if (bits / columns_ != states || bits > MARK_CAP_BITS) return false;
        memory_.marks.assign((bits + 63) / 64, 0);
        marking_ = true;
        return true;
    }

    // Whether a state has been started.
    bool marked(std::int32_t row, const Byte* p) const {
        const std::size_t bit = static_cast<std::size_t>(row) * columns_ + static_cast<std::size_t>(p - text_);
        return (memory_.marks[bit >> 6] >> (bit & 63) & 1) != 0;
    }

    // Marks a state as started; true if it had been started before.
    bool visited(std::int32_t row, const Byte* p) {
        assert(marking_ && row < program_.backtrack_states && p >= text_ &&
               static_cast<std::size_t>(p - text_) < columns_);
        const std::size_t bit = static_cast<std::size_t>(row) * columns_ + static_cast<std::size_t>(p - text_);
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

    // Takes the group marks from node n on at `p`, each as a step, while the
    // budget lasts; false when the stack has reached its cap.
    bool take_marks(std::int32_t& n, const Byte* p, std::uint64_t& steps, std::uint64_t budget) {
        while ((nodes_[n].op == D_GROUP_START || nodes_[n].op == D_GROUP_END) && steps < budget) {
            ++steps;
            if (!set_slot(nodes_[n], p)) return false;
            n = go_on(nodes_[n], n);
        }
        return true;
    }

    bool slots_clear() const {
        for (int slot = 1; slot <= program_.groups; ++slot)
            if (slots_[slot] != nullptr || slots_[SUBMATCH_SLOTS + slot] != nullptr) return false;
        return true;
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

    // Runs the program from one start position. 1: match (slots_ and
    // match_end set), 0: none, -1: the marks or the stack would outgrow
    // their caps.
    int attempt(const Byte* at, const Byte*& match_end) {
        assert(slots_clear());
        frames_ = memory_.stack.data();
        room_ = std::min(memory_.stack.size(), stack_cap_);
        depth_ = 0;
        const Byte* p = at;
        std::int32_t n = program_.start;
        // The count of steps stays in registers while the attempt runs: in
        // memory, each step would wait for the previous step's store.
        std::uint64_t steps = steps_;
        const std::uint64_t budget = budget_;
        auto leave = [&](int result) {
            steps_ = steps;
            return result;
        };
        for (;;) {
            {
                const Node& node = nodes_[n];
                count_steps(1);
                if (marking_) {
                    if (node.joins && visited(n, p)) goto fail;
                } else if (++steps > budget) {
                    if (static_cast<std::size_t>(subject_.end() - text_) >= LONG_SUBJECT_BYTES || !start_marking())
                        return leave(-1);
                    visited(n, p);
                }
                switch (node.op) {
                    case D_END:
                        match_end = p;
                        return leave(1);
                    case D_LINE_START:
                        if (p != text_) goto fail;
                        n = go_on(node, n);
                        continue;
                    case D_LINE_END:
                        if (*p != 0) goto fail;
                        n = go_on(node, n);
                        continue;
                    case D_SET:
                        if (!table(node.table)[*p]) goto fail;
                        ++p;
                        n = go_on(node, n);
                        continue;
                    case D_CHAR:
                        if (*p != node.byte) goto fail;
                        ++p;
                        n = go_on(node, n);
                        continue;
                    case D_LITERAL: {
                        const Byte* text = texts_ + node.text;
                        if (*p != *text || !continues_with(p + 1, text + 1, node.length - 1)) goto fail;
                        p += node.length;
                        n = go_on(node, n);
                        continue;
                    }
                    case D_CHOICE: {
                        // A way that cannot go on with the byte at hand is
                        // not tried, nor kept to try later.
                        const bool later = node.next_way_table < 0 || table(node.next_way_table)[*p];
                        if (node.way_table >= 0 && !table(node.way_table)[*p]) {
                            if (!later) goto fail;
                            n = node.next_way;
                            continue;
                        }
                        if (later && !push(p, nullptr, 0, node.next_way, CHOICE)) return leave(-1);
                        n = go_on(node, n);
                        continue;
                    }
                    case D_GROUP_START:
                    case D_GROUP_END:
                        if (!set_slot(node, p)) return leave(-1);
                        n = go_on(node, n);
                        continue;
                    case D_STAR:
                    case D_PLUS: {
                        const bool plus = node.op == D_PLUS;
                        if (node.uncountable) {
                            regexp_error("internal foulup");
                            if (plus || (node.lookahead != 0 && *p != node.lookahead)) goto fail;
                            n = go_on(node, n);
                            continue;
                        }
                        const FailedRun& known = failed_[n];
                        if (known.search == search_ && known.from <= p && p <= known.end) goto fail;
                        if (node.single_end && !marking_) {
                            // No shorter end can lead to a match: the run
                            // needs no frame to give back from. Such repeats
                            // in a row run here one after the other, without
                            // a dispatch for each.
                            for (const Node* repeat = &node;;) {
                                const Byte* high = repeat->repeats_any ? subject_.end_from(p) : run_of(repeat->table, p);
                                steps += static_cast<std::uint64_t>(high - p);
                                count_steps(static_cast<std::uint64_t>(high - p));
                                if (repeat->op == D_PLUS && high == p) goto fail;
                                if (repeat->lookahead != 0 && *high != repeat->lookahead) {
                                    remember_failure(n, p, high);
                                    goto fail;
                                }
                                // The continuation from the run end is the
                                // only way on: if it fails, so does this node
                                // entered anywhere in the run, and the attempt
                                // cannot come back here before it has failed.
                                if (repeat->single_end == SINGLE_END_DISJOINT) remember_failure(n, p, high);
                                p = high;
                                n = go_on(*repeat, n);
                                // A literal byte after the run has passed already.
                                if (repeat->lookahead != 0 && nodes_[n].op == D_CHAR) {
                                    ++p;
                                    n = go_on(nodes_[n], n);
                                }
                                // Group marks after the run take no byte, and
                                // a literal byte often follows them, and more
                                // marks after it: they are taken here too,
                                // each as a step.
                                if (!take_marks(n, p, steps, budget)) return leave(-1);
                                if (nodes_[n].op == D_CHAR && steps < budget) {
                                    ++steps;
                                    if (*p != nodes_[n].byte) goto fail;
                                    ++p;
                                    n = go_on(nodes_[n], n);
                                    if (!take_marks(n, p, steps, budget)) return leave(-1);
                                }
                                const Node& after = nodes_[n];
                                if ((after.op != D_STAR && after.op != D_PLUS) || !after.single_end ||
                                    after.uncountable || steps >= budget)
                                    break;
                                ++steps;
                                const FailedRun& failed = failed_[n];
                                if (failed.search == search_ && failed.from <= p && p <= failed.end) goto fail;
                                repeat = &after;
                            }
                            continue;
                        }
                        const Byte* low;
                        const Byte* high;
                        std::uint32_t run = NO_RUN_END;
                        if (!marking_) {
                            high = node.repeats_any ? subject_.end_from(p) : run_of(node.table, p);
                            steps += static_cast<std::uint64_t>(high - p);
                            count_steps(static_cast<std::uint64_t>(high - p));
                            low = plus ? p + 1 : p;
                            if (high < low) goto fail;
                            if (static_cast<std::size_t>(high - low) < NO_RUN_END)
                                run = static_cast<std::uint32_t>(high - low);
                        } else {
                            // In marked mode a repeat is the chain of states "one
                            // more repeat from here, else the continuation": a
                            // run stops early where such a state already failed.
                            const std::uint8_t* members = table(node.table);
                            std::int32_t row = n;
                            const Byte* x = p;
                            if (plus) {
                                if (!members[*p]) goto fail;
                                x = p + 1;
                                row = node.repeating_state;
                                if (visited(row, x)) goto fail;
                            }
                            low = x;
                            while (members[*x] && !visited(row, x + 1)) ++x;
                            high = x;
                            count_steps(static_cast<std::uint64_t>(high - low));
                        }
                        const Byte* q = high;
                        if (node.lookahead != 0) {
                            q = last_of(low, high, node.lookahead);
                            if (q == nullptr) {
                                if (run != NO_RUN_END) remember_failure(n, p, high);
                                goto fail;
                            }
                        }
                        if (!push(low, q, run, n, REPEAT)) return leave(-1);
                        p = q;
                        n = go_on(node, n);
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
                if (depth_ == 0) return leave(0);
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
                        break;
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
                        break;
                    }
                }
                break;
            }
        }
    }
};

}  // namespace

BacktrackResult backtrack(const Program& program, const SearchAids& aids, Subject& subject, const Byte* from,
                          Marking marking, BacktrackMemory& memory, const Byte** starts, const Byte** ends) {
    return Backtracker(program, aids, subject, memory).run(from, marking, starts, ends);
}

}  // namespace regexp_internal
