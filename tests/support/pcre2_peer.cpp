/*
 * Runs translated patterns through PCRE2 and brings its results and the engine's into the same
 * Slots form, as offsets into the subject, so that they can be compared or printed. A successful
 * compile must come before search, which reuses the match data and the limited context created
 * there.
 */
#include "tests/support/pcre2_peer.h"

#include <sstream>

namespace {

// Far above what a search of these small cases needs unless PCRE2
// backtracks exponentially; reaching it makes the search untrusted.
constexpr std::uint32_t MATCH_LIMIT = 2000000;

}  // namespace

// The subject must be the very buffer the record's pointers point into. Start and end are
// converted separately, so a half-set pair stays visible in describe.
Slots slots_of(const regexp& record, const char* subject) {
    Slots slots;
    for (int i = 0; i < SUBMATCH_SLOTS; ++i) {
        if (record.match_start[i]) slots[i].start = static_cast<long>(record.match_start[i] - subject);
        if (record.match_end[i]) slots[i].end = static_cast<long>(record.match_end[i] - subject);
    }
    return slots;
}

std::string describe(bool matched, const Slots& slots) {
    if (!matched) return "no match";
    std::ostringstream text;
    text << "match";
    for (std::size_t i = 0; i < slots.size(); ++i) {
        text << " [" << i << "]=";
        if (slots[i].start < 0 && slots[i].end < 0) text << "-";
        else text << "(" << slots[i].start << "," << slots[i].end << ")";
    }
    return text.str();
}

Pcre2Peer::~Pcre2Peer() {
    pcre2_match_context_free(context_);
    pcre2_match_data_free(data_);
    pcre2_code_free(code_);
}

// Call it once per object, since it stores new handles over the old ones. message and limit are
// written only on failure.
bool Pcre2Peer::compile(const std::string& translation, std::string& message, bool& limit) {
    int error = 0;
    PCRE2_SIZE offset = 0;
    code_ = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(translation.data()), translation.size(), PCRE2_DOTALL, &error,
                          &offset, nullptr);
    if (code_ == nullptr) {
        PCRE2_UCHAR text[256];
        pcre2_get_error_message(error, text, sizeof text);
        message = reinterpret_cast<const char*>(text);
        // Tells a pattern that exceeds PCRE2's own limits from one it rejects for another reason.
        limit = error == PCRE2_ERROR_PATTERN_TOO_LARGE || error == PCRE2_ERROR_PARENTHESES_NEST_TOO_DEEP ||
                error == PCRE2_ERROR_PATTERN_TOO_COMPLICATED;
        return false;
    }
    // Sized from the pattern's own groups, so a match always has room for every pair.
    data_ = pcre2_match_data_create_from_pattern(code_, nullptr);
    context_ = pcre2_match_context_create(nullptr);
    pcre2_set_match_limit(context_, MATCH_LIMIT);
    return true;
}

Pcre2Peer::Outcome Pcre2Peer::search(const std::string& subject, Slots& slots, int& error) const {
    slots = Slots();
    error = 0;
    const int rc =
        pcre2_match(code_, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), 0, 0, data_, context_);
    if (rc == PCRE2_ERROR_NOMATCH) return Outcome::NO_MATCH;
    if (rc < 0) {
        // Running into a resource limit leaves error at 0; any other failure is reported through
        // it.
        if (rc != PCRE2_ERROR_MATCHLIMIT && rc != PCRE2_ERROR_DEPTHLIMIT && rc != PCRE2_ERROR_HEAPLIMIT) error = rc;
        return Outcome::UNTRUSTED;
    }
    const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data_);
    // rc is one more than the highest group that took part. For "(a)|(b)", subject "a" gives 2 and
    // slot 2 keeps its default; subject "b" gives 3 with group 1 unset.
    for (int i = 0; i < rc && i < SUBMATCH_SLOTS; ++i) {
        if (ovector[2 * i] == PCRE2_UNSET) continue;
        slots[i] = {static_cast<long>(ovector[2 * i]), static_cast<long>(ovector[2 * i + 1])};
    }
    return Outcome::MATCH;
}
