// Backtracking over the decoded program, plain or with a visited mark per
// state; regexp/backtrack.cpp states its order and its bound.
#pragma once

#include "regexp/analysis.h"
#include "regexp/program.h"
#include "regexp/scan.h"

#include <cstdint>
#include <vector>

namespace regexp_internal {

// The backtracker's working memory, which a record keeps between searches.
struct BacktrackMemory {
    // Undo a group slot, resume at another way of a choice, or give back one
    // more repeat of a "*" or "+".
    struct Frame {
        const Byte* pos;       // UNDO: old slot value; CHOICE: position; REPEAT: lowest end
        const Byte* cursor;    // REPEAT: the end tried last
        std::uint32_t run;     // REPEAT: run end minus lowest end, NO_RUN_END if not known
        std::uint32_t tagged;  // node (or slot) << 2 | kind
    };
    // A stretch of positions from which a "*" or "+" node is known to fail,
    // in the search that `search` numbers.
    struct FailedRun {
        const Byte* from = nullptr;
        const Byte* end = nullptr;  // the run end
        std::uint64_t search = 0;   // 0: nothing known
    };

    std::vector<Frame> stack;
    std::vector<FailedRun> failed;  // per node
    std::uint64_t searches = 0;     // numbers the searches: a failed run of an earlier one needs no clearing
    std::vector<std::uint64_t> marks;  // one bit per state and position
};

// When the backtracker starts to mark the states it has run.
enum class Marking {
    AFTER_BUDGET,  // once a small budget of steps is spent: what regexp_execute does
    FROM_START,
    NEVER,  // and no cap on the stack either: no bound of work, for tests that compare the strategies
};

enum class BacktrackResult {
    MATCH,     // the slots are filled
    NO_MATCH,
    OVER_CAP,  // the marks or the frames would outgrow their caps; no answer yet
};

// Tries every position where a match can begin (the aids' starts), from `from`
// on, which is the first such position that a match of the subject can
// begin at (any position, for a program that reaches damage). On MATCH, slot 0 of
// `starts` and `ends` is the whole match and slot n group n, null when unset.
BacktrackResult backtrack(const Program& program, const SearchAids& aids, Subject& subject, const Byte* from,
                          Marking marking, BacktrackMemory& memory, const Byte** starts, const Byte** ends);

}  // namespace regexp_internal
