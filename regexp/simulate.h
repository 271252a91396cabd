// The priority-ordered simulation of the decoded program, the strategy whose
// memory does not grow with the subject; regexp/simulate.cpp states its
// order and its bound.
#pragma once

#include "regexp/program.h"
#include "regexp/scan.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace regexp_internal {

// The simulation's working memory, which a record keeps between searches.
struct SimulationMemory {
    struct Thread {
        std::int32_t node;
        std::int32_t step;   // a byte node: its state, the bytes already taken; D_PLUS: 1 after the first repeat
        std::int32_t slots;  // offset of the thread's slots in the list's pool
    };
    // The threads of one position, in priority order; each state at most once.
    struct ThreadList {
        std::vector<Thread> threads;
        std::vector<const Byte*> slots;
        std::size_t count = 0;
        void reserve(std::size_t states, std::size_t width) {
            if (threads.size() < states) threads.resize(states);
            if (slots.size() < states * width) slots.resize(states * width);
            count = 0;
        }
    };
    // An item of the stack that expands a thread: a state to add, or a slot
    // to restore once the states after it are added.
    struct Work {
        std::int32_t node;
        std::int32_t step;  // -1: restore `slot` to `old`
        std::int32_t slot;
        const Byte* old;
    };

    ThreadList lists[2];
    std::vector<std::uint32_t> listed;  // per state: the generation of the list it was last put on
    std::vector<Work> work;
};

// Finds the same match as backtracking (regexp/backtrack.h), trying the
// positions from `from` on, which no match of the subject begins before:
// true and the slots filled on a match, slot 0 the whole match and slot n
// group n, null when unset.
bool simulate(const Program& program, const StartBytes& start_bytes, Subject& subject, const Byte* from,
              SimulationMemory& memory, const Byte** starts, const Byte** ends);

}  // namespace regexp_internal
