// Shared helpers of the pattern engine tests: a recorder for engine error
// messages, a compact view of a search result, and pages that fault when a
// scan reads outside them.
#pragma once

#include "regexp/execute.h"
#include "tests/support/strategies.h"
#include "regexp/node_program.h"
#include "regexp/record_state.h"
#include "regexp/regexp.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <sys/mman.h>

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

// With a strategy of tests/support/strategies.h, or as regexp_execute searches.
inline Outcome search(regexp* record, const std::string& subject, regexp_internal::Strategy strategy = nullptr) {
    Outcome o;
    o.found = strategy != nullptr ? regexp_internal::execute_with(record, subject.c_str(), strategy)
                                  : regexp_execute(record, subject.c_str());
    for (int i = 0; i < SUBMATCH_SLOTS; ++i) {
        o.start[i] = record->match_start[i] ? static_cast<int>(record->match_start[i] - subject.c_str()) : -1;
        o.end[i] = record->match_end[i] ? static_cast<int>(record->match_end[i] - subject.c_str()) : -1;
    }
    return o;
}

// Two readable pages between two unreadable ones: a subject put at either
// end of them shows a scan that reads before its start or past its NUL, on
// the page beyond, by a fault.
class GuardedPages {
public:
    static constexpr std::size_t PAGE = 4096;
    static constexpr std::size_t SIZE = 2 * PAGE;

    GuardedPages() {
        void* mapped = mmap(nullptr, 4 * PAGE, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED) return;
        pages_ = static_cast<char*>(mapped);
        ready_ = mprotect(pages_, PAGE, PROT_NONE) == 0 && mprotect(pages_ + 3 * PAGE, PAGE, PROT_NONE) == 0;
    }
    ~GuardedPages() {
        if (pages_ != nullptr) munmap(pages_, 4 * PAGE);
    }
    GuardedPages(const GuardedPages&) = delete;
    GuardedPages& operator=(const GuardedPages&) = delete;

    bool ready() const { return ready_; }
    char* readable() const { return pages_ + PAGE; }

    // The offsets into the readable pages that put a subject of `size`
    // bytes at each of the first `count` places, and its NUL at each of
    // the last `count`.
    static std::vector<std::size_t> edge_offsets(std::size_t size, std::size_t count) {
        std::vector<std::size_t> offsets;
        for (std::size_t k = 0; k < count; ++k) {
            offsets.push_back(k);
            offsets.push_back(SIZE - 1 - size - k);
        }
        return offsets;
    }

private:
    char* pages_ = nullptr;
    bool ready_ = false;
};
