// Whether a subject holds a match at all, and where the leftmost one begins,
// decided without the slots (regexp/decide.cpp): a long subject without one
// is answered before a strategy that fills the slots spends its work on it,
// and one with a match is handed to that strategy where the match begins.
#pragma once

#include "regexp/program.h"
#include "regexp/scan.h"

namespace regexp_internal {

enum class Decision {
    MATCH,
    NO_MATCH,
    UNDECIDED,  // the cache of sets thrashed; nothing is decided
};

// Decides whether a match begins at a position from `from` on, which no
// match of the subject begins before; on MATCH, `start` is the first such
// position. Only for a program without damage.
Decision decide(const Program& program, Subject& subject, const Byte* from, const Byte*& start);

}  // namespace regexp_internal
