// Patterns drawn from the dialect's grammar over lines of a corpus, so that
// the engine is timed on search texts nobody chose for it: each is a stretch
// of a line, a few tokens long, with its parts written as the dialect allows
// (kept, escaped, widened to a set or a run, made optional, put in a group or
// beside another word, anchored where the stretch touches an end). Every
// such pattern matches the line it was drawn from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "bench/regexp/corpus.h"

// `count` different patterns that compile; a seed always gives the same ones.
std::vector<std::string> generate_patterns(const Corpus& corpus, std::size_t count, std::uint64_t seed);
