/*
 * Runs one matching strategy at a time on a given search and reports whether it matched. The
 * public functions first ask first_attempt where to begin, and a null answer means no match
 * without starting an engine. From there the two helpers unpack the search for the engine they
 * wrap, with the working memory taken from search.state. The capture positions go to the starts
 * and ends arrays the caller passes in.
 */
#include "tests/support/strategies.h"

#include "regexp/backtrack.h"
#include "regexp/simulate.h"

namespace strategies {

using regexp_internal::BacktrackResult;
using regexp_internal::Byte;
using regexp_internal::Marking;
using regexp_internal::Search;

namespace {

BacktrackResult backtrack_from(const Search& search, Marking marking, const Byte* from,
                                             const Byte** starts, const Byte** ends) {
    return regexp_internal::backtrack(search.program, search.aids, search.subject, from, marking,
                                      search.state.backtrack_memory(), starts, ends);
}

bool simulate_from(const Search& search, const Byte* from, const Byte** starts, const Byte** ends) {
    return regexp_internal::simulate(search.program, search.aids.starts, search.subject, from,
                                     search.state.simulation_memory(), starts, ends);
}

}  // namespace

bool plain_backtracking(const Search& search, const Byte** starts, const Byte** ends) {
    const Byte* from = regexp_internal::first_attempt(search);
    return from != nullptr &&
           backtrack_from(search, Marking::NEVER, from, starts, ends) == BacktrackResult::MATCH;
}

bool marked_backtracking(const Search& search, const Byte** starts, const Byte** ends) {
    const Byte* from = regexp_internal::first_attempt(search);
    if (from == nullptr) return false;
    const BacktrackResult result = backtrack_from(search, Marking::FROM_START, from, starts, ends);
    // OVER_CAP is no verdict on the subject, so it must not be returned as a mismatch. The
    // simulation then decides, from the same first attempt and into the same arrays.
    if (result != BacktrackResult::OVER_CAP) return result == BacktrackResult::MATCH;
    return simulate_from(search, from, starts, ends);
}

bool simulation(const Search& search, const Byte** starts, const Byte** ends) {
    const Byte* from = regexp_internal::first_attempt(search);
    return from != nullptr && simulate_from(search, from, starts, ends);
}

}  // namespace strategies
