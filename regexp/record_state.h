// The engine's own part of a compiled record. Only this class knows the
// record's heap block (regexp/record_state.cpp): the compiler asks it for a
// record of the size it counted, and the caller owns the block through
// RegexpPtr, whose deleter destroys the state and frees the block.
//
// The state owns what searches derive from the program: the decoded program
// with its search aids, built by the first search, and the strategies'
// working memory, made by the first search that runs a strategy and kept for
// the record's life, so that the lines of a file searched with one record
// reuse it. Searches write both without a lock; the rule of regexp.h, one
// search at a time per record, is what makes that safe.
#pragma once

#include "regexp/regexp.h"

#include <cstdint>
#include <memory>

namespace regexp_internal {

struct Program;
struct SearchAids;
struct BacktrackMemory;
struct SimulationMemory;

class RecordState {
public:
    // A record with room for `program_size` program bytes and clear tables,
    // or null when the memory runs out.
    static regexp* allocate(std::int32_t program_size);
    static void release(regexp* record) noexcept;
    static RecordState& of(const regexp& record);

    RecordState(const RecordState&) = delete;
    RecordState& operator=(const RecordState&) = delete;

    std::int32_t program_size() const { return program_size_; }

    // Each made at its first use; the program and its aids together.
    Program& program();
    SearchAids& search_aids();
    BacktrackMemory& backtrack_memory();
    SimulationMemory& simulation_memory();

private:
    explicit RecordState(std::int32_t program_size) noexcept;
    ~RecordState();

    struct Decoded;
    Decoded& decoded();
    const regexp& record() const;

    const std::int32_t program_size_;
    std::unique_ptr<Decoded> decoded_;
    std::unique_ptr<BacktrackMemory> backtrack_memory_;
    std::unique_ptr<SimulationMemory> simulation_memory_;
};

}  // namespace regexp_internal
