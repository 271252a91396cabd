// The record's heap block: the RecordState, padded to the record's
// alignment, then the record and its node program. The record and its
// program stay one allocation of exactly the size the compiler counted, as
// the record's layout promises; what the state owns lives in allocations of
// its own, made when a search first needs them.
#include "regexp/record_state.h"

#include "regexp/analysis.h"
#include "regexp/backtrack.h"
#include "regexp/node_program.h"
#include "regexp/program.h"
#include "regexp/simulate.h"

#include <cstddef>
#include <cstdlib>
#include <new>
#include <utility>

namespace regexp_internal {
namespace {

// Where the record begins in its block.
constexpr std::size_t RECORD_OFFSET =
    (sizeof(RecordState) + alignof(regexp) - 1) / alignof(regexp) * alignof(regexp);

static_assert(alignof(RecordState) <= alignof(std::max_align_t) && alignof(regexp) <= alignof(std::max_align_t),
              "malloc's alignment serves the state and the record");

char* block_of(const regexp& record) {
    return const_cast<char*>(reinterpret_cast<const char*>(&record)) - RECORD_OFFSET;
}

}  // namespace

RecordState::RecordState(std::int32_t program_size) noexcept : program_size_(program_size) {}

RecordState::~RecordState() = default;

regexp* RecordState::allocate(std::int32_t program_size) {
    void* block = std::malloc(RECORD_OFFSET + offsetof(regexp, code) + static_cast<std::size_t>(program_size));
    if (block == nullptr) return nullptr;
    new (block) RecordState(program_size);
    auto* record = reinterpret_cast<regexp*>(static_cast<char*>(block) + RECORD_OFFSET);
    for (int slot = 0; slot < SUBMATCH_SLOTS; ++slot) {
        record->match_start[slot] = nullptr;
        record->match_end[slot] = nullptr;
    }
    return record;
}

void RecordState::release(regexp* record) noexcept {
    if (record == nullptr) return;
    of(*record).~RecordState();
    std::free(block_of(*record));
}

RecordState& RecordState::of(const regexp& record) {
    return *std::launder(reinterpret_cast<RecordState*>(block_of(record)));
}

const regexp& RecordState::record() const {
    return *reinterpret_cast<const regexp*>(reinterpret_cast<const char*>(this) + RECORD_OFFSET);
}

struct RecordState::Decoded {
    Program program;
    SearchAids aids;
};

RecordState::Decoded& RecordState::decoded() {
    if (decoded_ == nullptr) {
        Program program = lower_program(code_of(&record()), program_size_);
        SearchAids aids = analyse_program(program, record());
        decoded_.reset(new Decoded{std::move(program), std::move(aids)});
    }
    return *decoded_;
}

Program& RecordState::program() { return decoded().program; }

SearchAids& RecordState::search_aids() { return decoded().aids; }

BacktrackMemory& RecordState::backtrack_memory() {
    if (backtrack_memory_ == nullptr) backtrack_memory_ = std::make_unique<BacktrackMemory>();
    return *backtrack_memory_;
}

SimulationMemory& RecordState::simulation_memory() {
    if (simulation_memory_ == nullptr) simulation_memory_ = std::make_unique<SimulationMemory>();
    return *simulation_memory_;
}

}  // namespace regexp_internal

void RegexpFree::operator()(regexp* record) const noexcept { regexp_internal::RecordState::release(record); }
