// Whether a subject holds a match at all, and where the leftmost one begins,
// found without the slots (regexp/leftmost.cpp): a long subject without one
// is answered before a strategy that fills the slots spends its work on it,
// and one with a match is handed to that strategy where the match begins.
#pragma once

#include "regexp/program.h"
#include "regexp/scan.h"

#include <memory>

namespace regexp_internal {

// Whether the subject holds a match, and so whether its leftmost start is known.
enum class Leftmost {
    FOUND,
    NONE,
    UNKNOWN,  // the cache of sets thrashed; nothing is known
};

class LeftmostScan;

// The sets and transitions that the pass has built for one program, which a
// record keeps for its later searches.
struct LeftmostMemory {
    LeftmostMemory();
    ~LeftmostMemory();
    std::unique_ptr<LeftmostScan> scan;
};

// Finds whether a match begins at a position from `from` on, which no
// match of the subject begins before; on FOUND, `start` is the first such
// position. Only for a program without damage. With `memory`, the pass
// goes on from what earlier passes over the same program built.
Leftmost find_leftmost(const Program& program, Subject& subject, const Byte* from, const Byte*& start,
                       LeftmostMemory* memory = nullptr);

}  // namespace regexp_internal
