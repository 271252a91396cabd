// Plain backtracking: the attempt of the common case, without marks. It is
// the fastest on ordinary patterns, but has no bound of its own ('(a+)+b'
// doubles its work with each further 'a' of a subject without a 'b'), so
// its bound is a budget, enforced in its loop below: at most
// PLAIN_BUDGET_STEPS steps in one search (a step is a node run at a
// position, a byte of a repeat's run, or a repeat or a literal byte taken
// in a repeat's stride), after which the attempt hands over to marked
// backtracking (regexp/backtrack_marked.cpp). A search that the tests run
// plain on purpose has no budget.
//
// A repeat of one character is counted in a flat loop and then given back
// from its longest run, skipping the ends that the continuation's first
// byte cannot follow. A repeat with a single end keeps no frame, and its
// stride takes more in the same step: a literal byte that follows it, the
// group marks after that, a literal byte after those and the marks after
// it, and such a repeat right after them. It remembers its run as failed as
// soon as it has run it, since the attempt comes back to the repeat only
// after the one way on from the run's end has failed.
#include "regexp/backtracker.h"

namespace regexp_internal {
namespace {

constexpr std::uint64_t PLAIN_BUDGET_STEPS = 2048;
// Past this, a search that spends its budget stops without an answer
// (regexp/backtrack.cpp).
constexpr std::size_t LONG_SUBJECT_BYTES = std::size_t{1} << 16;

}  // namespace

// Inlined into the search below: it is its only caller, and a call per start
// costs more than the attempt of a line that fails at once.
__attribute__((always_inline)) inline Attempt Backtracker::plain_attempt(const Byte* at, const Byte*& match_end) {
    begin_attempt();
    const Byte* p = at;
    std::int32_t n = program_.start;
    // The count of steps stays in registers while the attempt runs: in
    // memory, each step would wait for the previous step's store.
    std::uint64_t steps = steps_;
    const std::uint64_t budget = budget_;
    auto leave = [&](Attempt result) {
        steps_ = steps;
        return result;
    };
    // The group marks from node n on, taken at p, each as a step, while the
    // budget lasts; false when the stack has reached its cap.
    auto take_marks = [&]() __attribute__((always_inline)) {
        while ((nodes_[n].op == D_GROUP_START || nodes_[n].op == D_GROUP_END) && steps < budget) {
            ++steps;
            if (!set_slot(nodes_[n], p)) return false;
            n = go_on(nodes_[n], n);
        }
        return true;
    };
    // The stride of a repeat with a single end, and of those that follow it
    // in a row, each without a dispatch of its own.
    auto stride = [&](const Node& node) __attribute__((always_inline)) -> Step {
        for (const Node* repeat = &node;;) {
            const Byte* high = repeat->repeats_any ? subject_.end_from(p) : run_of(repeat->table, p);
            steps += static_cast<std::uint64_t>(high - p);
            count_steps(static_cast<std::uint64_t>(high - p));
            if (repeat->op == D_PLUS && high == p) return Step::FAIL;
            if (repeat->lookahead != 0 && *high != repeat->lookahead) {
                remember_failure(n, p, high);
                return Step::FAIL;
            }
            // The continuation from the run end is the only way on: if it
            // fails, so does this node entered anywhere in the run, and the
            // attempt cannot come back here before it has failed.
            if (repeat->single_end == SINGLE_END_DISJOINT) remember_failure(n, p, high);
            p = high;
            n = go_on(*repeat, n);
            // A literal byte after the run has passed already.
            if (repeat->lookahead != 0 && nodes_[n].op == D_CHAR) {
                ++p;
                n = go_on(nodes_[n], n);
            }
            // Group marks after the run take no byte, and a literal byte
            // often follows them, and more marks after it: they are taken
            // here too, each as a step.
            if (!take_marks()) return Step::OVER_CAP;
            if (nodes_[n].op == D_CHAR && steps < budget) {
                ++steps;
                if (*p != nodes_[n].byte) return Step::FAIL;
                ++p;
                n = go_on(nodes_[n], n);
                if (!take_marks()) return Step::OVER_CAP;
            }
            const Node& after = nodes_[n];
            if ((after.op != D_STAR && after.op != D_PLUS) || !after.single_end || after.uncountable ||
                steps >= budget)
                return Step::ON;
            ++steps;
            if (known_to_fail(n, p)) return Step::FAIL;
            repeat = &after;
        }
    };
    // A repeat that may need a shorter end: its whole run, given back from
    // its highest end.
    auto repeat = [&](const Node& node) __attribute__((always_inline)) -> Step {
        if (node.uncountable) return repeat_uncountable(node, n, p);
        if (known_to_fail(n, p)) return Step::FAIL;
        if (node.single_end) return stride(node);
        const Byte* high = node.repeats_any ? subject_.end_from(p) : run_of(node.table, p);
        steps += static_cast<std::uint64_t>(high - p);
        count_steps(static_cast<std::uint64_t>(high - p));
        const Byte* low = node.op == D_PLUS ? p + 1 : p;
        if (high < low) return Step::FAIL;
        const std::uint32_t run =
            static_cast<std::size_t>(high - low) < NO_RUN_END ? static_cast<std::uint32_t>(high - low) : NO_RUN_END;
        return repeat_from_highest(node, n, p, low, high, run);
    };
    for (;;) {
        const Node& node = nodes_[n];
        count_steps(1);
        if (++steps > budget) {
            resume_n_ = n;
            resume_p_ = p;
            return leave(Attempt::OVER_BUDGET);
        }
        if (node.op == D_END) {
            match_end = p;
            return leave(Attempt::MATCH);
        }
        const Step step = take_node(node, n, p, repeat);
        if (step == Step::ON) continue;
        if (step == Step::OVER_CAP) return leave(Attempt::OVER_CAP);
        if (!give_back(n, p)) return leave(Attempt::NO_MATCH);
    }
}

BacktrackResult Backtracker::run_plain(const Byte* from, bool budgeted, const Byte** starts, const Byte** ends) {
    budget_ = PLAIN_BUDGET_STEPS;
    if (!budgeted) {
        budget_ = ~std::uint64_t{0};
        stack_cap_ = ~std::size_t{0};
    }
    return try_starts(from, starts, ends, [this](const Byte* at, const Byte*& match_end) {
        if (marking_) return marked_attempt(at, false, match_end);
        const Attempt attempt = plain_attempt(at, match_end);
        if (attempt != Attempt::OVER_BUDGET) return attempt;
        if (static_cast<std::size_t>(subject_.end() - text_) >= LONG_SUBJECT_BYTES || !start_marking())
            return Attempt::OVER_CAP;
        return marked_attempt(at, true, match_end);
    });
}

}  // namespace regexp_internal
