// --explain: how the shell expands each bang's argument text, how the bang
// would read it, what its search text compiles to and what galdric check
// would warn about, without loading the module or touching any file. The
// tokens come from the commands' own functions for reading arguments, and
// the search text goes through the pattern engine's own compiler, so what
// is shown is what a run would do.
#pragma once

#include "host/bangs.h"

#include <vector>

// Prints the explanation of each bang in turn: for people, or with json one
// JSON object a line (with the program's size and hints). noEscape is the
// setting at load; a toggle bang flips it for the bangs after it, as in
// the module. lookup tells which variables the shell knows. False when a
// command is unknown.
bool ExplainBangs(const std::vector<Bang>& bangs, bool noEscape, bool json, const VariableLookup& lookup);
