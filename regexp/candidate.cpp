// Where a match may lie in a buffer of many subjects, for callers that
// search many subjects one by one. Most subjects of a large buffer do not
// match, and most of them can be passed over without being cut out and
// searched: the scans run over the whole buffer, and only the subjects that
// hold the positions they stop at are left to regexp_execute. The engine
// knows nothing of where the caller's subjects begin or end; what it looks
// for holds wherever they do:
//
//  - the must run, or else the record's must_text, as a needle: a subject
//    that does not hold it cannot match. The first place that holds it is
//    the answer (a hit that runs across two subjects, or past a subject's
//    first NUL, only stops the skipping early);
//  - otherwise the first byte a match can begin with, taking every position
//    for a subject's first, where a match can begin with the most bytes;
//  - otherwise, when a match may begin at a subject's end or with any byte,
//    there is nothing to skip.
//
// A program that matches only at a subject's first position can say more
// once the caller has found where the subject begins: whether its first
// byte can begin a match (regexp_may_begin_with), which spares the search
// of a subject that holds a hit but does not begin right.
//
// A damaged program is searched at every subject that holds its must_text,
// as the search itself does. Every scan is bounded by the buffer's end and
// reads no byte past it.
#include "regexp/analysis.h"
#include "regexp/node_program.h"
#include "regexp/record_state.h"
#include "regexp/regexp.h"
#include "regexp/scan.h"

#include <cassert>

namespace regexp_internal {
namespace {

const Byte* first_candidate(RecordState& state, const regexp& record, const Byte* from, const Byte* end) {
    const DecodedProgram& decoded = state.decoded();
    const SearchAids& aids = decoded.aids;
    const Needle* needle = nullptr;
    if (!aids.damaged && !aids.must_run.empty()) {
        needle = &aids.must_run;
    } else if (record.must_text != nullptr) {
        needle = &aids.must_text;
    }
    if (needle != nullptr) {
        const Byte* hit = find_needle_in(from, end, *needle, decoded.program.tables.data());
        return hit != nullptr ? hit : end;
    }
    const StartBytes& starts = aids.starts;
    // An empty subject, or the end of any, may hold a match.
    if (aids.damaged || starts.at_start_any || starts.at_start[0] || starts.later_any || starts.later_at_end)
        return from;
    const Byte* found = find_first_of(from, end, starts.at_start, starts.at_start_bytes, starts.at_start_count);
    return found != nullptr ? found : end;
}

}  // namespace
}  // namespace regexp_internal

const char* regexp_first_candidate(regexp* record, const char* from, const char* end) {
    using regexp_internal::Byte;
    // A record the search refuses matches nothing.
    if (record == nullptr || from >= end || regexp_internal::code_of(record)[0] != PROGRAM_MAGIC) return end;
    const Byte* found = regexp_internal::first_candidate(regexp_internal::RecordState::of(*record), *record,
                                                         reinterpret_cast<const Byte*>(from),
                                                         reinterpret_cast<const Byte*>(end));
    assert(reinterpret_cast<const char*>(found) >= from && reinterpret_cast<const char*>(found) <= end);
    return reinterpret_cast<const char*>(found);
}

int regexp_may_begin_with(regexp* record, char first) {
    if (record == nullptr || regexp_internal::code_of(record)[0] != PROGRAM_MAGIC) return 0;
    const regexp_internal::SearchAids& aids = regexp_internal::RecordState::of(*record).decoded().aids;
    const regexp_internal::StartBytes& starts = aids.starts;
    if (aids.damaged || !starts.only_at_start() || starts.at_start_any) return 1;
    return starts.at_start[static_cast<unsigned char>(first)];
}
