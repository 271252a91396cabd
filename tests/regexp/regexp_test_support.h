// Shared helpers of the pattern engine tests: a recorder for engine error
// messages and a compact view of a search result.
#pragma once

#include "regexp/execute.h"
#include "regexp/node_program.h"
#include "regexp/record_state.h"
#include "regexp/regexp.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Collects every message the engine reports while it is alive.
class ErrorLog {
public:
    ErrorLog() {
        messages().clear();
        previous_ = error_handler;
        error_handler = [](const char* message) { messages().emplace_back(message); };
    }
    ~ErrorLog() { error_handler = previous_; }
    ErrorLog(const ErrorLog&) = delete;
    ErrorLog& operator=(const ErrorLog&) = delete;

    static std::vector<std::string>& messages() {
        static std::vector<std::string> log;
        return log;
    }

private:
    RegexpErrorHandler previous_;
};

// A search result as offsets into the subject; -1 for an unset slot.
struct Outcome {
    int found = 0;
    int start[SUBMATCH_SLOTS];
    int end[SUBMATCH_SLOTS];

    bool operator==(const Outcome& other) const {
        if (found != other.found) return false;
        for (int i = 0; i < SUBMATCH_SLOTS; ++i)
            if (start[i] != other.start[i] || end[i] != other.end[i]) return false;
        return true;
    }
};

inline std::ostream& operator<<(std::ostream& out, const Outcome& o) {
    out << (o.found ? "match" : "no match");
    for (int i = 0; i < SUBMATCH_SLOTS; ++i)
        if (o.start[i] >= 0 || o.end[i] >= 0) out << " " << i << ":[" << o.start[i] << "," << o.end[i] << ")";
    return out;
}

inline Outcome search(regexp* record, const std::string& subject,
                      regexp_internal::SearchMode mode = regexp_internal::SearchMode::AUTO) {
    Outcome o;
    o.found = regexp_internal::execute_with_mode(record, subject.c_str(), mode);
    for (int i = 0; i < SUBMATCH_SLOTS; ++i) {
        o.start[i] = record->match_start[i] ? static_cast<int>(record->match_start[i] - subject.c_str()) : -1;
        o.end[i] = record->match_end[i] ? static_cast<int>(record->match_end[i] - subject.c_str()) : -1;
    }
    return o;
}
