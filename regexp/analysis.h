// The search aids: what a search may skip, derived once from a record's
// decoded program and its hints (regexp/analysis.cpp). Each aid only rules
// out attempts that would fail, so a search that uses it finds the same
// match; none of them decides what a failed search leaves in the tables.
#pragma once

#include "regexp/program.h"
#include "regexp/regexp.h"
#include "regexp/scan.h"

#include <cstdint>
#include <vector>

namespace regexp_internal {

struct SearchAids {
    // A node that reports damage is reachable: the program gets no aid but
    // `must`, and an attempt at every position.
    bool damaged = false;

    StartBytes starts;

    // A run of byte classes that every matching subject contains, found on
    // the program's forced path (empty: none), and the record's must_text.
    Needle required;
    Needle must;
    // The bytes that a match can take before it reaches the required run,
    // when they are not every byte: a match then begins no earlier than the
    // stretch of such bytes that ends where the required run is first found
    // (at that place when the program begins with the run).
    bool required_bounds_start = false;
    std::uint8_t before_required[256] = {};
    // The required run as found, also where a search of one subject does
    // without it (its start-position scan or must_text finds it anyway, or
    // nearly every line holds it): over many lines at once it is what passes
    // over most of them.
    Needle line_required;

    // For each D_CHOICE, the bytes (index 0: the NUL) that its second way
    // can go on with, as a row of 256 in way_bytes at way_row[node]; -1
    // where a node has none, and way_row empty when not computed. A
    // backtracker need not keep a way to try later that cannot go on.
    std::vector<std::int32_t> way_row;
    std::vector<std::uint8_t> way_bytes;

    // Each of the program's tables as ranges, for the scan of a repeat's run.
    std::vector<RunRanges> runs;

    // The whole program is this literal, after "^" when anchored, and its
    // search is a text search; empty when the program is anything else.
    Needle literal_only;
    bool literal_only_anchored = false;
};

SearchAids analyse_program(const Program& program, const regexp& record);

}  // namespace regexp_internal
