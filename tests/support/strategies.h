// The engine's strategies one at a time, in the frame of a search
// (regexp/execute.h), so that the tests and the fuzzers can hold them to
// each other and to the engine's own choice on the same input.
#pragma once

#include "regexp/execute.h"

namespace strategies {

// Backtracking without marks, and so without a bound of work: only for
// subjects whose work stays small.
bool plain_backtracking(const regexp_internal::Search& search, const regexp_internal::Byte** starts,
                        const regexp_internal::Byte** ends);
// Backtracking that marks states from its first step, and the simulation
// where the marks would outgrow their cap.
bool marked_backtracking(const regexp_internal::Search& search, const regexp_internal::Byte** starts,
                         const regexp_internal::Byte** ends);
bool simulation(const regexp_internal::Search& search, const regexp_internal::Byte** starts,
                const regexp_internal::Byte** ends);

}  // namespace strategies
