// The search: which strategy runs, and what a failed search leaves in the
// tables. Every strategy finds the match that recursive backtracking over the
// node program finds; a search takes the cheapest that applies. n is the
// subject's length, m the needle's, S the program's states (its nodes, a
// "+" after its first repeat, the bytes of a literal after its first):
//
//  - the prefilter: the record's must_text, looked for once (at most n x m
//    byte checks, about n / 16 vector steps where its rarest key is
//    common); a subject without it gets no attempt;
//  - a program that is one literal (after an optional "^") is a text search
//    (the same bound); where the literal is must_text, the prefilter's
//    find is the match and the subject is scanned once;
//  - no attempt runs when the program can match only at the subject's first
//    position and the first byte cannot begin a match, nor when the subject
//    lacks the program's must run (regexp/analysis.cpp), nor when the
//    start-position scan finds no position where a match can begin (each
//    a scan of n bytes at most);
//  - a program whose every match ends at "_" is passed backwards first
//    without the slots (regexp/leftmost.cpp): at most S x (n + 1) steps to
//    build the sets it meets, one look-up a byte once they are built, kept
//    in the record for its later searches, and stopping at the first
//    position from the end where no match can end as the subject does, so
//    that a subject without a match costs a few bytes. Without a hint to
//    lead the search it runs before the start scan; with one, on a subject
//    of BACKWARD_FIRST_BYTES or more, from where the hints lead. A match it
//    finds is then filled in from its start by the attempts below;
//  - otherwise plain backtracking (regexp/backtrack.cpp), at most
//    PLAIN_BUDGET_STEPS steps a search. A program without a real choice
//    (every choice's ways begin with different bytes, every repeat has a
//    single end) keeps no frame in it. Past the budget the attempt goes on
//    marked, within S x (n + 1) steps, and hands over to the simulation
//    (regexp/simulate.cpp, S x (n + 1) steps too) when its marks or its
//    stack would outgrow their caps. When it stops so, or spends its
//    budget on a long subject, the subject is first passed backwards: one
//    without a match ends the search there, and one with a match is
//    backtracked marked from where its leftmost match begins, or simulated
//    from there when that outgrows the caps too.
//
// The tables after a failed search are set in one place, HintedStart,
// from the record's three hints alone. The strategies begin at the first
// position where a match can begin from the first one the hints allow, or
// from the place where the must run bounds the start if that lies
// further on. The prefilters and the strategies only skip attempts that
// would fail, so they can make a search faster but never change what its
// caller sees.
#include "regexp/execute.h"

#include "regexp/analysis.h"
#include "regexp/backtrack.h"
#include "regexp/leftmost.h"
#include "regexp/error.h"
#include "regexp/node_program.h"
#include "regexp/program.h"
#include "regexp/record_state.h"
#include "regexp/scan.h"
#include "regexp/simulate.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <vector>

namespace regexp_internal {
namespace {

// From this length on, a program whose every match ends at the subject's
// end is passed backwards before its first attempt when the record's hints
// lead the search (it has a must_text, a start character or the anchor): on a shorter
// subject the attempts from where the hints' scans lead cost less than the
// pass, which first measures the subject. Without them, such a program is
// passed backwards first on any subject, where the pass saves a scan for a
// start of common bytes.
constexpr std::size_t BACKWARD_FIRST_BYTES = 256;

// The first place at which the must run is found, moved back over the
// bytes that a match can take before the run: no match begins earlier.
const Byte* start_bound(const SearchAids& aids, const Byte* text, const Byte* found, std::size_t walk_limit) {
    if (!aids.must_run_bounds_start) return nullptr;
    const Byte* limit = static_cast<std::size_t>(found - text) > walk_limit ? found - walk_limit : text;
    while (found > limit && aids.before_must_run[found[-1]]) --found;
    if (found == limit && limit != text) return nullptr;
    return found;
}

// The must run bounds the start, found by walking back from where the run
// is found over the bytes that may come before it. For a caller that passes
// backwards from the answer on a long subject (`walk_limit`), a walk of
// more bytes than that gives up: the subject is long, and the pass finds
// the leftmost start itself, where the walk could cost the whole stretch.
inline const Byte* find_first_attempt(const Search& search, std::size_t walk_limit = SIZE_MAX) {
    const SearchAids& aids = search.aids;
    Subject& subject = search.subject;
    const Byte* text = subject.text();
    const StartBytes& start_bytes = aids.starts;
    const bool anchored = start_bytes.only_at_start();
    if (anchored && !start_bytes.at_start_any && !start_bytes.at_start[*text]) return nullptr;
    const Byte* bound = nullptr;
    if (!anchored && aids.must_run_per_subject) {
        const Byte* found = find_needle(subject, aids.must_run, search.program.tables.data());
        if (found == nullptr) return nullptr;
        bound = start_bound(aids, text, found, walk_limit);
    }
    // The hints were derived before any damage, and an attempt is what
    // reports the damage: a damaged program is tried from the first position.
    if (aids.damaged) return text;
    const Byte* from = search.hinted.position();
    if (from == nullptr) return nullptr;
    if (bound != nullptr && bound > from) from = bound;
    return first_start(start_bytes, subject, from);
}

// The engine's choice: the literal-only path, or backtracking with a budget
// and what follows it.
bool engine_strategy(const Search& search, const Byte** starts, const Byte** ends) {
    const SearchAids& aids = search.aids;
    Subject& subject = search.subject;
    if (!aids.literal_only.empty()) {
        const Byte* text = subject.text();
        const Needle& literal = aids.literal_only;
        const auto length = static_cast<std::int32_t>(literal.length());
        // The prefilter has found the literal already when it is must_text:
        // its first place is the match, and the subject is scanned once.
        const Byte* at = search.must_text_at;
        if (!aids.literal_is_must_text) {
            const Byte* from = search.hinted.position();
            if (from == nullptr) return false;
            Subject rest(from);
            at = aids.literal_only_anchored ? (continues_with(text, literal.text.data(), length) ? text : nullptr)
                                            : find_needle(rest, literal, search.program.tables.data());
        }
        if (at == nullptr) return false;
        starts[0] = at;
        ends[0] = at + length;
        for (int slot = 1; slot < SUBMATCH_SLOTS; ++slot) starts[slot] = ends[slot] = nullptr;
        return true;
    }
    const Program& program = search.program;
    RecordState& state = search.state;
    // A match that must end at the subject's end is ruled out by the
    // backward pass in the few bytes before the end where no match can end
    // as the subject does, and otherwise found where it begins, before any
    // attempt, which would try every start up to the end. Without hints to
    // lead the search it also runs before the scan for a start: the hints
    // and the scan rule out only starts where no match begins, so the pass
    // needs none of them. With them, it runs from where they lead, on a
    // subject long enough to pay for it.
    const bool backward_first = aids.ends_only_at_line_end && !aids.damaged;
    const Byte* from = backward_first && !search.hints_lead ? subject.text() : find_first_attempt(search, backward_first ? BACKWARD_FIRST_BYTES : SIZE_MAX);
    if (from == nullptr) return false;
    bool passed_backwards = false;
    if (backward_first && (!search.hints_lead || static_cast<std::size_t>(subject.end_from(from) - from) >=
                                                     BACKWARD_FIRST_BYTES)) {
        const Byte* start = nullptr;
        const Leftmost leftmost = find_leftmost(program, subject, from, start, &state.leftmost_memory());
        if (leftmost == Leftmost::NONE) return false;
        if (leftmost == Leftmost::FOUND) {
            from = start;
            passed_backwards = true;
        } else if (!search.hints_lead) {
            from = find_first_attempt(search);
            if (from == nullptr) return false;
        }
    }
    const BacktrackResult result =
        backtrack(program, aids, subject, from, Marking::AFTER_BUDGET, state.backtrack_memory(), starts, ends);
    if (result != BacktrackResult::OVER_CAP) return result == BacktrackResult::MATCH;
    // A subject that is long, or that outgrew the caps, is passed backwards
    // first: the pass costs a fraction of the strategies that fill the
    // slots, ends the search when there is no match, and otherwise spares
    // them every start before the leftmost match.
    if (!aids.damaged) {
        const Byte* start = nullptr;
        const Leftmost leftmost = passed_backwards ? Leftmost::FOUND : find_leftmost(program, subject, from, start, &state.leftmost_memory());
        if (leftmost == Leftmost::NONE) return false;
        if (leftmost == Leftmost::FOUND && !passed_backwards) from = start;
        const BacktrackResult marked =
            backtrack(program, aids, subject, from, Marking::FROM_START, state.backtrack_memory(), starts, ends);
        if (marked != BacktrackResult::OVER_CAP) return marked == BacktrackResult::MATCH;
    }
    return simulate(program, aids.starts, subject, from, state.simulation_memory(), starts, ends);
}

// The search around `strategy`, which regexp_execute gets inlined.
// `end`, when known, is where the subject's NUL lies.
template <typename Run>
int run_search(regexp* record, const char* subject, Run strategy, const char* end = nullptr) {
    if (record == nullptr || subject == nullptr) {
        regexp_error("NULL parameter");
        return 0;
    }
    if (code_of(record)[0] != PROGRAM_MAGIC) {
        regexp_error("corrupted program");
        return 0;
    }
    RecordState& state = RecordState::of(*record);
    const DecodedProgram& decoded = state.decoded();
    const Program& program = decoded.program;
    const SearchAids& aids = decoded.aids;

    Subject whole(reinterpret_cast<const Byte*>(subject), reinterpret_cast<const Byte*>(end));
    const Byte* must_text_at =
        record->must_text == nullptr ? nullptr : find_needle(whole, aids.must_text, program.tables.data());
    const bool has_must_text = record->must_text == nullptr || must_text_at != nullptr;
    HintedStart hinted(*record, has_must_text, whole.text());
    // Without must_text, a start character or the anchor, nothing but the
    // strategy leads the search: a program whose every match ends at "_" is then
    // passed backwards before the scan for a start (engine_strategy).
    const bool hints_lead = record->must_text != nullptr || record->start_char != 0 || record->anchored;
    const Search search{state, program, aids, whole, hinted, hints_lead, must_text_at};
    const Byte* starts[SUBMATCH_SLOTS];
    const Byte* ends[SUBMATCH_SLOTS];
    if (has_must_text && strategy(search, starts, ends)) {
        for (int slot = 0; slot < SUBMATCH_SLOTS; ++slot) {
            record->match_start[slot] = reinterpret_cast<const char*>(starts[slot]);
            record->match_end[slot] = reinterpret_cast<const char*>(ends[slot]);
        }
        return 1;
    }
    // The tables either hold a match, which always sets slot 0, or are all
    // clear: only then is there anything to clear.
    assert(record->match_start[0] != nullptr || std::all_of(record->match_end, record->match_end + SUBMATCH_SLOTS,
                                                            [](const char* end) { return end == nullptr; }));
    if (record->match_start[0] != nullptr && hinted.position() != nullptr) {
        static const char* const CLEAR[SUBMATCH_SLOTS] = {};
        std::memcpy(record->match_start, CLEAR, sizeof CLEAR);
        std::memcpy(record->match_end, CLEAR, sizeof CLEAR);
    }
    return 0;
}

}  // namespace

const Byte* first_attempt(const Search& search) { return find_first_attempt(search); }

int execute_with(regexp* record, const char* subject, Strategy strategy) {
    return run_search(record, subject, strategy);
}

}  // namespace regexp_internal

namespace regexp_internal {
namespace {

int engine_search(regexp* record, const char* subject, const char* end = nullptr) {
    return run_search(
        record, subject,
        [](const Search& search, const Byte** starts, const Byte** ends) { return engine_strategy(search, starts, ends); },
        end);
}

}  // namespace
}  // namespace regexp_internal

int regexp_execute(regexp* record, const char* subject) { return regexp_internal::engine_search(record, subject); }

int regexp_execute_n(regexp* record, const char* subject, std::size_t length) {
    using regexp_internal::RecordState;
    // A subject whose last byte is a NUL is searched in place, as it lies:
    // the search reads no further. So is one with a NUL among its bytes,
    // where the search knows its end at once. The search checks the record.
    if (subject != nullptr && length > 0 && subject[length - 1] == 0)
        return regexp_internal::engine_search(record, subject);
    if (record == nullptr || subject == nullptr || regexp_internal::code_of(record)[0] != PROGRAM_MAGIC)
        return regexp_internal::engine_search(record, subject);
    if (const void* nul = std::memchr(subject, 0, length))
        return regexp_internal::engine_search(record, subject, static_cast<const char*>(nul));
    // Otherwise the byte after it may not be there to read: the search runs
    // on a copy with a NUL after it, and the tables are moved back onto the
    // caller's bytes.
    std::vector<char>& copy = RecordState::of(*record).terminated_copy();
    copy.assign(subject, subject + length);
    copy.push_back(0);
    const int found = regexp_internal::engine_search(record, copy.data(), copy.data() + length);
    if (found == 1) {
        for (int slot = 0; slot < SUBMATCH_SLOTS; ++slot) {
            if (record->match_start[slot] == nullptr) continue;
            record->match_start[slot] = subject + (record->match_start[slot] - copy.data());
            record->match_end[slot] = subject + (record->match_end[slot] - copy.data());
        }
    }
    return found;
}
