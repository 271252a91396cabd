// Marked backtracking: the attempt with a bound of work of its own. It
// marks the states it runs, a node at a position. The dialect has no
// backreferences and refuses "*" and "+" on anything that can match the
// empty text, so whether the program can finish from a state depends on
// that state alone: a state met a second time has already failed and is
// skipped. Only the states of joins are marked (regexp/program.h). Any
// other node has one predecessor, and runs at a position at most as often
// as that predecessor at the one position it passes from, or, after a
// repeat, as the repeat's marked state for that end (marked, a repeat is a
// chain of states "one more repeat from here, else the continuation", one
// per position); by induction, at most once. Every state then runs at most
// once, which bounds the work by states x (subject length + 1), the states
// being the nodes and one more for each "+": the bound is enforced where a
// join is entered and where a repeat's run is extended, below.
//
// The marks take one bit per state and position; when they would take more
// than MARK_CAP_BITS (start_marking), or the stack more than
// STACK_CAP_FRAMES frames (Backtracker::push), the attempt stops without an answer
// and the search goes on with the simulation (regexp/simulate.cpp), whose
// memory does not grow with the subject.
#include "regexp/backtracker.h"

namespace regexp_internal {

namespace {

constexpr std::size_t MARK_CAP_BITS = std::size_t{32} << 20;  // 4 MB of marks

}  // namespace

bool Backtracker::start_marking() {
    columns_ = static_cast<std::size_t>(subject_.end() - text_) + 1;
    const auto states = static_cast<std::size_t>(program_.backtrack_states);
    const std::size_t bits = states * columns_;
    if (bits / columns_ != states || bits > MARK_CAP_BITS) return false;
    memory_.marks.assign((bits + 63) / 64, 0);
    marking_ = true;
    return true;
}

BacktrackResult Backtracker::run_marked(const Byte* from, const Byte** starts, const Byte** ends) {
    if (!start_marking()) return BacktrackResult::OVER_CAP;
    return try_starts(from, starts, ends,
                      [this](const Byte* at, const Byte*& match_end) { return marked_attempt(at, false, match_end); });
}

Attempt Backtracker::marked_attempt(const Byte* at, bool resume, const Byte*& match_end) {
    const Byte* p = at;
    std::int32_t n = program_.start;
    // Going on from a plain attempt, at the state it had reached: no state
    // is marked yet, so that one runs.
    if (resume) {
        n = resume_n_;
        p = resume_p_;
    } else {
        begin_attempt();
    }
    // A repeat is the chain of states "one more repeat from here, else the
    // continuation": its run stops early where such a state already failed.
    auto repeat = [&](const Node& node) __attribute__((always_inline)) -> Step {
        if (node.uncountable) return repeat_uncountable(node, n, p);
        if (known_to_fail(n, p)) return Step::FAIL;
        const std::uint8_t* members = table(node.table);
        std::int32_t row = n;
        const Byte* x = p;
        if (node.op == D_PLUS) {
            if (!members[*p]) return Step::FAIL;
            x = p + 1;
            row = node.repeating_state;
            if (visited(row, x)) return Step::FAIL;
        }
        const Byte* low = x;
        // The marks of "one more repeat from x + 1", x + 2, ... follow one
        // another.
        std::size_t bit = static_cast<std::size_t>(row) * columns_ + static_cast<std::size_t>(x + 1 - text_);
        while (members[*x] && !visited_bit(bit)) {
            ++x;
            ++bit;
        }
        count_steps(static_cast<std::uint64_t>(x - low));
        return repeat_from_highest(node, n, p, low, x, NO_RUN_END);
    };
    for (;;) {
        const Node& node = nodes_[n];
        count_steps(1);
        Step step;
        if (node.joins && visited(n, p)) {
            step = Step::FAIL;
        } else if (node.op == D_END) {
            match_end = p;
            return Attempt::MATCH;
        } else {
            step = take_node(node, n, p, repeat);
        }
        if (step == Step::ON) continue;
        if (step == Step::OVER_CAP) return Attempt::OVER_CAP;
        if (!give_back(n, p)) return Attempt::NO_MATCH;
    }
}

}  // namespace regexp_internal
