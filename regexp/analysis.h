// The search aids: what a search may skip, derived once from a record's
// decoded program and its hints (regexp/analysis.cpp). Each aid only rules
// out attempts that would fail, so a search that uses it finds the same
// match; none of them decides what a failed search leaves in the tables.
#pragma once

#include "regexp/program.h"
#include "regexp/regexp.h"
#include "regexp/scan.h"

#include <vector>

namespace regexp_internal {

struct SearchAids {
    StartBytes starts;

    // A run of byte classes that every matching subject contains, found on
    // the program's forced path (empty: none), and the record's must_text.
    Needle required;
    Needle must;

    // The whole program is one literal (optionally anchored at the start):
    // the search is a plain text search.
    bool pure_literal = false;
    bool pure_anchored = false;
    std::vector<unsigned char> literal_text;
};

SearchAids analyse_program(const Program& program, const regexp& record);

}  // namespace regexp_internal
