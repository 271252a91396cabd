// Skipping the lines of a buffer that cannot match, for callers that search
// many lines one by one. Most lines of a large file do not match, and most
// of them can be passed over without being cut out and searched: the scans
// run over the whole buffer, and only the lines they stop in are left to
// regexp_execute.
//
// What is looked for is what the search itself would first check, so that
// a line passed over is one that the search would have answered 0 without
// an attempt:
//
//  - the required run (also where a single search finds it another way),
//    or else the record's must_text as a needle: a line
//    that does not hold it cannot match (a hit after a line's first NUL, or
//    one that runs across a line end, only stops the skipping early);
//  - for a program that can match only at a line's first position, the
//    bytes a match can begin with there, checked at each line start;
//  - otherwise the bytes a match can begin with anywhere.
//
// A damaged program is searched at every line that holds its must_text, as
// the search itself does. Every scan is bounded by the buffer's end and
// reads no byte past it.
#include "regexp/analysis.h"
#include "regexp/node_program.h"
#include "regexp/record_state.h"
#include "regexp/regexp.h"
#include "regexp/scan.h"

#include <cstring>

namespace regexp_internal {
namespace {

// The start of the line that `at` lies in; `begin` starts a line.
const Byte* line_start(const Byte* begin, const Byte* at) {
    while (at > begin && at[-1] != '\n') --at;
    return at;
}

// The start of the line after the one that `at` lies in, or end.
const Byte* next_line(const Byte* at, const Byte* end) {
    const void* lf = std::memchr(at, '\n', static_cast<std::size_t>(end - at));
    return lf != nullptr ? static_cast<const Byte*>(lf) + 1 : end;
}

// The byte a search sees first in the line that starts at `line`: NUL for
// an empty line.
Byte first_byte(const Byte* line, const Byte* end) {
    if (line == end || *line == '\n' || (*line == '\r' && line + 1 < end && line[1] == '\n')) return 0;
    return *line;
}

// The first line from `from` on whose first byte a match can begin with.
const Byte* first_line_starting(const StartBytes& starts, const Byte* from, const Byte* end) {
    for (const Byte* line = from; line < end; line = next_line(line, end))
        if (starts.at_start[first_byte(line, end)]) return line;
    return end;
}

const Byte* skip_lines(RecordState& state, const regexp& record, const Byte* begin, const Byte* end) {
    const DecodedProgram& decoded = state.decoded();
    const SearchAids& aids = decoded.aids;
    const std::uint8_t* tables = decoded.program.tables.data();
    const Needle* needle = nullptr;
    if (!aids.damaged && !aids.line_required.empty()) {
        needle = &aids.line_required;
    } else if (record.must_text != nullptr) {
        needle = &aids.must;
    }
    const StartBytes& starts = aids.starts;
    const bool at_line_start = !aids.damaged && starts.only_at_start() && !starts.at_start_any;
    for (const Byte* from = begin; from < end;) {
        const Byte* line = from;
        if (needle != nullptr) {
            const Byte* hit = find_needle_in(from, end, *needle, tables);
            if (hit == nullptr) return end;
            line = line_start(from, hit);
        } else if (at_line_start) {
            return first_line_starting(starts, from, end);
        }
        if (!at_line_start || starts.at_start[first_byte(line, end)]) {
            if (needle != nullptr || aids.damaged || starts.at_start_any || starts.later_any || starts.later_at_end)
                return line;
            // A match begins with one of a few bytes: at the line's start
            // with one the start allows, later with one of `later`.
            // Line starts are looked at only up to the line of the first
            // later byte, so that each call costs what it passes over.
            const Byte* later =
                find_first_of(line, end, starts.later, starts.later_bytes, starts.later_count);
            const Byte* later_line = later != nullptr ? line_start(line, later) : end;
            const Byte* at_start = first_line_starting(starts, line, later_line);
            return at_start < later_line ? at_start : later_line;
        }
        from = next_line(line, end);
    }
    return end;
}

}  // namespace
}  // namespace regexp_internal

const char* regexp_skip_lines(regexp* record, const char* begin, const char* end) {
    using regexp_internal::Byte;
    // A record the search refuses matches nothing.
    if (record == nullptr || begin >= end || regexp_internal::code_of(record)[0] != PROGRAM_MAGIC) return end;
    const Byte* found = regexp_internal::skip_lines(regexp_internal::RecordState::of(*record), *record,
                                                    reinterpret_cast<const Byte*>(begin),
                                                    reinterpret_cast<const Byte*>(end));
    return reinterpret_cast<const char*>(found);
}
