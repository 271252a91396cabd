// A search with a chosen strategy, so that the tests can hold the strategies
// to each other on the same input.
#pragma once

#include "regexp/regexp.h"

namespace regexp_internal {

// kAuto is what regexp_execute does, and the only one that takes the
// literal-only path. kPlain backtracks without marks and so without a bound
// of work; kMemo marks states from the first step; kSimulate runs only the
// simulation. All four apply the same prefilters.
enum class SearchMode { kAuto, kPlain, kMemo, kSimulate };

int execute_with_mode(regexp* record, const char* subject, SearchMode mode);

}  // namespace regexp_internal
