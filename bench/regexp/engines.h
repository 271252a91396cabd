// One interface over the engine and its peers, so that every engine is timed
// by the same loop and pays the same call overhead.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

enum class EngineKind { Ours, Pcre2, Pcre2Jit, Re2Sub, Re2, Posix, StdRegex };
constexpr int ENGINE_COUNT = 7;
constexpr EngineKind ALL_ENGINES[ENGINE_COUNT] = {
    EngineKind::Ours,     EngineKind::Pcre2, EngineKind::Pcre2Jit, EngineKind::Re2Sub,
    EngineKind::Re2,      EngineKind::Posix, EngineKind::StdRegex,
};

const char* engine_name(EngineKind kind);

// What a search answered; a peer that gives up is not counted as either.
enum SearchAnswer : int { NO_MATCH = 0, MATCH = 1, LIMIT_ERROR = -1, ENGINE_ERROR = -2 };

class Searcher {
public:
    virtual ~Searcher() = default;
    // The line is NUL-terminated at line[length].
    virtual int search(const char* line, std::size_t length) = 0;
    // The pattern as this engine was given it.
    const std::string& translated() const { return translated_; }

private:
    friend std::unique_ptr<Searcher> make_searcher(EngineKind, const std::string&, std::string&);
    std::string translated_;
};

// Null with a reason when the pattern does not compile for that engine.
std::unique_ptr<Searcher> make_searcher(EngineKind kind, const std::string& pattern, std::string& error);

// The node count of the engine's program for the pattern (0 if it does not
// compile): the size measure of its bound of work.
int program_nodes(const std::string& pattern);

// Compares the engine's slot tables with PCRE2's ovector (whose backtracking
// order is the same) over the given lines; returns the number of lines on
// which both match but some slot differs, and describes the first in example.
class SlotChecker {
public:
    explicit SlotChecker(const std::string& pattern);
    ~SlotChecker();
    SlotChecker(const SlotChecker&) = delete;
    SlotChecker& operator=(const SlotChecker&) = delete;
    bool ready() const { return ready_; }
    // True when both agree on this line (also when either does not match).
    bool agrees(const char* line, std::size_t length, std::string& difference);

private:
    struct State;
    std::unique_ptr<State> state_;
    bool ready_ = false;
};
