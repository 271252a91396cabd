// Shared by the fuzz targets: cutting an input into its texts, catching the
// engine's error reports, and the checks that hold after any search.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "regexp/regexp.h"
#include "tests/support/dialect.h"

namespace fuzz {

// A failed invariant is a finding: print what broke and abort, so that
// libFuzzer saves the input.
[[noreturn]] inline void broken(const char* what, const std::string& detail = std::string()) {
    std::fprintf(stderr, "invariant broken: %s%s%s\n", what, detail.empty() ? "" : ": ", detail.c_str());
    std::abort();
}

inline void require(bool holds, const char* what, const std::string& detail = std::string()) {
    if (!holds) broken(what, detail);
}

// The input's texts, separated by NUL bytes, as the engine sees C strings;
// missing texts are empty.
inline std::vector<std::string> split(const unsigned char* data, std::size_t size, std::size_t parts) {
    std::vector<std::string> texts(parts);
    std::size_t at = 0;
    for (std::size_t part = 0; part < parts && at < size; ++part) {
        std::size_t end = at;
        while (end < size && data[end] != 0) ++end;
        texts[part].assign(reinterpret_cast<const char*>(data) + at, end - at);
        at = end + 1;
    }
    return texts;
}

inline std::vector<std::string>& reported() {
    static std::vector<std::string> messages;
    return messages;
}

inline void record_error(const char* message) { reported().emplace_back(message); }

// Forgets earlier reports.
inline void watch_errors() { reported().clear(); }

// Held for the length of one input: records the engine's reports, and drops
// them before the input ends, so that no allocation outlives the run and
// libFuzzer's leak check stays quiet.
struct ErrorWatch {
    ErrorWatch() {
        error_handler = record_error;
        reported().clear();
    }
    ~ErrorWatch() {
        reported().clear();
        error_handler = nullptr;
    }
    ErrorWatch(const ErrorWatch&) = delete;
    ErrorWatch& operator=(const ErrorWatch&) = delete;
};

inline std::string reports() {
    std::string text;
    for (const std::string& message : reported()) text += "\"" + message + "\" ";
    return text;
}

// What every successful search must leave in the tables: the whole match
// inside the subject, each group inside the match or unset in both tables,
// the groups the pattern does not have unset, and the hints respected.
inline void check_match(const regexp& record, const char* subject, const DialectReading& model) {
    const char* end_of_subject = subject + std::strlen(subject);
    const char* start = record.match_start[0];
    const char* end = record.match_end[0];
    require(start != nullptr && end != nullptr, "slot 0 is set after a match");
    require(subject <= start && start <= end && end <= end_of_subject, "slot 0 lies within the subject");
    for (int slot = 1; slot < SUBMATCH_SLOTS; ++slot) {
        const char* group_start = record.match_start[slot];
        const char* group_end = record.match_end[slot];
        require((group_start == nullptr) == (group_end == nullptr), "a group slot is set in both tables or in neither",
                std::to_string(slot));
        if (group_start == nullptr) continue;
        require(slot <= model.groups, "only the pattern's groups are set", std::to_string(slot));
        require(start <= group_start && group_start <= group_end && group_end <= end, "a group lies within the match",
                std::to_string(slot));
    }
    if (record.anchored) require(start == subject, "an anchored pattern matches at the subject's start");
    if (record.start_char) require(*start == record.start_char, "the match begins with start_char");
    if (record.must_text) {
        const std::string matched(start, end);
        require(matched.find(std::string(record.must_text, record.must_length)) != std::string::npos,
                "the match contains must_text");
    }
}

// A copy of a record's two tables, to compare searches with each other.
struct Tables {
    const char* start[SUBMATCH_SLOTS];
    const char* end[SUBMATCH_SLOTS];

    Tables() = default;
    explicit Tables(const regexp& record) {
        std::memcpy(start, record.match_start, sizeof start);
        std::memcpy(end, record.match_end, sizeof end);
    }
    static Tables cleared() {
        Tables tables;
        for (int slot = 0; slot < SUBMATCH_SLOTS; ++slot) tables.start[slot] = tables.end[slot] = nullptr;
        return tables;
    }
    bool operator==(const Tables& other) const {
        return std::memcmp(start, other.start, sizeof start) == 0 && std::memcmp(end, other.end, sizeof end) == 0;
    }
};

}  // namespace fuzz
