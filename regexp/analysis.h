// The search aids: what a search may skip, derived once from a record's
// decoded program and its hints (regexp/analysis.cpp). Each aid only rules
// out attempts that would fail, so a search that uses it finds the same
// match; none of them sets what a failed search leaves in the tables.
#pragma once

#include "regexp/program.h"
#include "regexp/regexp.h"
#include "regexp/scan.h"

#include <cstdint>
#include <vector>

namespace regexp_internal {

struct SearchAids {
    // A node that reports damage is reachable: the program gets no aid but
    // `must_text`, and an attempt at every position.
    bool damaged = false;

    StartBytes starts;

    // What every matching subject contains ("must" in this engine): the
    // record's must_text, and the best run of byte classes on the program's
    // forced path (empty: none). A search of one subject looks for the run
    // only where it pays (`must_run_per_subject`): where its start-position
    // scan or must_text finds the run anyway, or nearly every line holds it,
    // it does without; over many subjects at once the run is what passes
    // over most of them.
    Needle must_text;
    Needle must_run;
    bool must_run_per_subject = false;
    // The bytes that a match can take before it reaches the must run, when
    // they are not every byte: a match then begins no earlier than the
    // stretch of such bytes that ends where the run is first found (at that
    // place when the program begins with the run). Only where the run is
    // looked for per subject.
    bool must_run_bounds_start = false;
    std::uint8_t before_must_run[256] = {};

    // Each of the program's tables as ranges, for the scan of a repeat's run.
    std::vector<RunRanges> runs;

    // Every match ends at the subject's end: each way to the end passes "_".
    bool ends_only_at_line_end = false;

    // The whole program is this literal, after "^" when anchored, and its
    // search is a text search; empty when the program is anything else.
    Needle literal_only;
    bool literal_only_anchored = false;
    // The literal, unanchored, is the record's must_text: where the
    // prefilter finds that, the match is.
    bool literal_is_must_text = false;
};

// The bytes that the program, at node `from`, can take next: at the
// subject's first position (where "^" passes) when `at_start`, elsewhere
// otherwise, ORed into `first`. Index 0 stands for the NUL, where only "_"
// goes on. Answers whether the program can end there without taking a byte,
// and also when it meets a node that reports damage, which rules nothing
// out. `consuming`, when given, receives the nodes that take the first byte.
bool first_bytes(const Program& program, std::int32_t from, bool at_start, std::uint8_t* first,
                 std::vector<std::int32_t>* consuming = nullptr);


// Writes the nodes' facts into the program (see Node), then derives its
// search aids from them and from the record's hints.
SearchAids analyse_program(Program& program, const regexp& record);

}  // namespace regexp_internal
