// Backtracking over the decoded program with an explicit stack. It finds the
// match that recursive backtracking over the node program finds: the first
// position at which the program succeeds, and there the first way through it
// in backtracking order (a repeat longest first, giving back one character
// at a time; the ways of a choice from left to right), each group reporting
// its last pass.
//
// Two backtrackers run the attempts, each in a file of its own with its
// bound: plain (regexp/backtrack_plain.cpp), the fastest, bounded by a
// budget of steps, and marked (regexp/backtrack_marked.cpp), bounded by
// states x (subject length + 1). A search runs plain; when it spends its
// budget, the attempt it was in goes on marked from the state it had
// reached, with its stack: the states it ran before are not marked, but
// they are fewer than the budget. On a subject of more than
// LONG_SUBJECT_BYTES it stops without an answer instead: the search then
// first finds whether the subject holds a match at all and where the
// leftmost one begins (regexp/leftmost.cpp), which costs
// far less than marking states over all of it, and runs it marked from that
// start only when there is one.
//
// The stack keeps only what a failure can come back to: a choice's second
// way only where it can go on with the byte at hand, and the old value of a
// group slot only when some frame lies below it; a slot set with nothing
// below is cleared when its attempt fails instead. A choice's first way is
// not tried where it cannot go on with the byte at hand. A run is scanned
// sixteen bytes at a time where the repeat's set is a few ranges of bytes.
// A run that a repeat has failed on is remembered: the same repeat entered
// anywhere inside it fails at once, and when the program begins with the
// repeat, no position inside it is tried as a start. When the program
// begins with a repeat with a single end and a literal byte after it, a
// start whose run ends at another byte fails in its first node, and is
// passed over without an attempt; so is a start that the program's first
// literal does not follow, and, marked, one whose first state an earlier
// attempt has run.
#include "regexp/backtrack.h"

#include "regexp/backtracker.h"

namespace regexp_internal {

BacktrackResult backtrack(const Program& program, const SearchAids& aids, Subject& subject, const Byte* from,
                          Marking marking, BacktrackMemory& memory, const Byte** starts, const Byte** ends) {
    Backtracker backtracker(program, aids, subject, memory);
    if (marking == Marking::FROM_START) return backtracker.run_marked(from, starts, ends);
    return backtracker.run_plain(from, marking == Marking::AFTER_BUDGET, starts, ends);
}

}  // namespace regexp_internal
