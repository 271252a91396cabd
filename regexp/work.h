// The work of a search, counted in the steps in which each strategy states
// its bound: a node that the backtracker runs at a position and a byte of a
// repeat's run, a state that the simulation lists or advances, a byte that
// the backward pass reads and a state that it follows while it builds a
// transition. The tests hold a search to its bound by this count, which no
// busy machine can change. Only builds with assertions count (NDEBUG unset:
// the test and fuzz builds); in a release the counting is no code at all.
#pragma once

#include <cstdint>

namespace regexp_internal {

#ifndef NDEBUG
// The steps this thread's searches have taken since it started.
inline thread_local std::uint64_t steps_taken = 0;
inline void count_steps(std::uint64_t steps) { steps_taken += steps; }
#else
inline void count_steps(std::uint64_t) {}
#endif

}  // namespace regexp_internal
