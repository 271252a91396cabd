// PCRE2 as the reference engine of the differential test and the search
// fuzzer: it runs the translation of a pattern (see dialect.h) and reports a
// search as the ten slots our engine fills, as offsets into the subject.
#pragma once

#include <array>
#include <string>

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include "regexp/regexp.h"

// One slot as a pair of offsets, -1 for unset.
struct Slot {
    long start = -1;
    long end = -1;
    bool operator==(const Slot& other) const { return start == other.start && end == other.end; }
    bool operator!=(const Slot& other) const { return !(*this == other); }
};
using Slots = std::array<Slot, SUBMATCH_SLOTS>;

// The record's tables as offsets into the subject they describe.
Slots slots_of(const regexp& record, const char* subject);

// "no match", or "match [0]=(0,2) [1]=- ...".
std::string describe(bool matched, const Slots& slots);

class Pcre2Peer {
public:
    enum class Outcome { MATCH, NO_MATCH, UNTRUSTED };

    Pcre2Peer() = default;
    Pcre2Peer(const Pcre2Peer&) = delete;
    Pcre2Peer& operator=(const Pcre2Peer&) = delete;
    ~Pcre2Peer();

    // Compiles the translation with PCRE2_DOTALL and without UTF. On failure
    // `message` says why, and `limit` tells whether only a size or nesting
    // limit of PCRE2 was in the way.
    bool compile(const std::string& translation, std::string& message, bool& limit);

    // Searches the subject (bytes up to its end, no terminator needed).
    // UNTRUSTED when PCRE2 gave up at one of its limits; any other PCRE2
    // error is returned as UNTRUSTED too, with `error` set to its code.
    Outcome search(const std::string& subject, Slots& slots, int& error) const;

private:
    pcre2_code* code_ = nullptr;
    pcre2_match_data* data_ = nullptr;
    pcre2_match_context* context_ = nullptr;
};
