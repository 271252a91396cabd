// Whether a subject holds a match at all, decided without the slots
// (regexp/decide.cpp), so that a long subject without one is answered
// before a strategy that fills the slots spends its work on it.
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
// match of the subject begins before. Only for a program without damage.
Decision decide(const Program& program, const StartBytes& start_bytes, Subject& subject, const Byte* from);

}  // namespace regexp_internal
