// A search with a chosen strategy, so that the tests can hold the strategies
// to each other on the same input.
#pragma once

#include "regexp/regexp.h"

namespace regexp_internal {

// AUTO is what regexp_execute does, and the only one that takes the
// literal-only path. PLAIN backtracks without marks and so without a bound
// of work; MARKED marks states from the first step; SIMULATE runs only the
// simulation. All four apply the same prefilters.
enum class SearchMode { AUTO, PLAIN, MARKED, SIMULATE };

int execute_with_mode(regexp* record, const char* subject, SearchMode mode);

}  // namespace regexp_internal
