// The engine's own part of a compiled record. Only this class knows the
// record's heap block: the state, padded to the record's alignment, then the
// record and its node program. The compiler asks it for a record of the size
// it counted, and the caller owns the block through RegexpPtr, whose deleter
// destroys the state and frees the block.
//
// The state owns what searches derive from the program: the decoded program
// with its search aids, built by the first search, and the strategies'
// working memory, made by the first search that runs a strategy and kept for
// the record's life, so that the lines of a file searched with one record
// reuse it. Searches write both without a lock; the rule of regexp.h, one
// search at a time per record, is what makes that safe. The accessors are
// inline because every search goes through them.
#pragma once

#include "regexp/analysis.h"
#include "regexp/program.h"
#include "regexp/regexp.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

namespace regexp_internal {

struct BacktrackMemory;
struct LeftmostMemory;
struct SimulationMemory;

// A record's program in the form the strategies run, with its search aids.
struct DecodedProgram {
    Program program;
    SearchAids aids;
};

class RecordState {
public:
    // A record with room for `program_size` program bytes, `groups` groups
    // and clear tables, or null when the memory runs out.
    static regexp* allocate(std::int32_t program_size, int groups);
    static void release(regexp* record) noexcept;
    static RecordState& of(const regexp& record);

    RecordState(const RecordState&) = delete;
    RecordState& operator=(const RecordState&) = delete;

    std::int32_t program_size() const { return program_size_; }
    int groups() const { return groups_; }

    // Each made at its first use.
    DecodedProgram& decoded() {
        if (decoded_ == nullptr) decode();
        return *decoded_;
    }
    BacktrackMemory& backtrack_memory() {
        if (backtrack_memory_ == nullptr) make_backtrack_memory();
        return *backtrack_memory_;
    }
    SimulationMemory& simulation_memory() {
        if (simulation_memory_ == nullptr) make_simulation_memory();
        return *simulation_memory_;
    }
    LeftmostMemory& leftmost_memory() {
        if (leftmost_memory_ == nullptr) make_leftmost_memory();
        return *leftmost_memory_;
    }
    // Where a subject given by its length, without a NUL among its bytes,
    // is searched with one after it (regexp_execute_n).
    std::vector<char>& terminated_copy() { return terminated_copy_; }

private:
    RecordState(std::int32_t program_size, int groups) noexcept;
    ~RecordState();

    void decode();
    void make_backtrack_memory();
    void make_simulation_memory();
    void make_leftmost_memory();

    const std::int32_t program_size_;
    const int groups_;
    std::unique_ptr<DecodedProgram> decoded_;
    std::unique_ptr<BacktrackMemory> backtrack_memory_;
    std::unique_ptr<SimulationMemory> simulation_memory_;
    std::unique_ptr<LeftmostMemory> leftmost_memory_;
    std::vector<char> terminated_copy_;
};

// Where the record begins in its block.
inline constexpr std::size_t RECORD_OFFSET =
    (sizeof(RecordState) + alignof(regexp) - 1) / alignof(regexp) * alignof(regexp);

inline RecordState& RecordState::of(const regexp& record) {
    char* block = const_cast<char*>(reinterpret_cast<const char*>(&record)) - RECORD_OFFSET;
    return *std::launder(reinterpret_cast<RecordState*>(block));
}

}  // namespace regexp_internal
