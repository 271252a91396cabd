// Building and releasing a record's block, and what a search makes at its
// first use. The record and its program stay one allocation of exactly the
// size the compiler counted, as the record's layout promises; what the state
// owns lives in allocations of its own.
#include "regexp/record_state.h"

#include "regexp/backtrack.h"
#include "regexp/leftmost.h"
#include "regexp/node_program.h"
#include "regexp/simulate.h"

#include <cstdlib>
#include <utility>

namespace regexp_internal {

static_assert(alignof(RecordState) <= alignof(std::max_align_t) && alignof(regexp) <= alignof(std::max_align_t),
              "malloc's alignment serves the state and the record");

RecordState::RecordState(std::int32_t program_size, int groups) noexcept
    : program_size_(program_size), groups_(groups) {}

RecordState::~RecordState() = default;

regexp* RecordState::allocate(std::int32_t program_size, int groups) {
    void* block = std::malloc(RECORD_OFFSET + offsetof(regexp, code) + static_cast<std::size_t>(program_size));
    if (block == nullptr) return nullptr;
    new (block) RecordState(program_size, groups);
    auto* record = reinterpret_cast<regexp*>(static_cast<char*>(block) + RECORD_OFFSET);
    for (int slot = 0; slot < SUBMATCH_SLOTS; ++slot) {
        record->match_start[slot] = nullptr;
        record->match_end[slot] = nullptr;
    }
    return record;
}

void RecordState::release(regexp* record) noexcept {
    if (record == nullptr) return;
    RecordState& state = of(*record);
    state.~RecordState();
    std::free(&state);
}

void RecordState::decode() {
    const auto* record = reinterpret_cast<const regexp*>(reinterpret_cast<const char*>(this) + RECORD_OFFSET);
    Program program = lower_program(code_of(record), program_size_);
    SearchAids aids = analyse_program(program, *record);
    decoded_.reset(new DecodedProgram{std::move(program), std::move(aids)});
}

void RecordState::make_backtrack_memory() { backtrack_memory_ = std::make_unique<BacktrackMemory>(); }

void RecordState::make_simulation_memory() { simulation_memory_ = std::make_unique<SimulationMemory>(); }

void RecordState::make_leftmost_memory() { leftmost_memory_ = std::make_unique<LeftmostMemory>(); }

}  // namespace regexp_internal

void RegexpFree::operator()(regexp* record) const noexcept { regexp_internal::RecordState::release(record); }

std::int32_t regexp_program_size(const regexp* record) {
    return regexp_internal::RecordState::of(*record).program_size();
}

int regexp_group_count(const regexp* record) { return regexp_internal::RecordState::of(*record).groups(); }
