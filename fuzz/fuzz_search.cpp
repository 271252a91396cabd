// Input: a pattern, a NUL, a subject. Compiles the pattern and searches the
// subject; a match must leave consistent tables, searching again, by any of
// the engine's strategies, must give the same answer and tables, and PCRE2
// must find the same match in the pattern's translation.
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "regexp/execute.h"
#include "tests/support/pcre2_peer.h"
#include "tests/support/strategies.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzz::ErrorWatch watch;
    const std::vector<std::string> texts = fuzz::split(data, size, 2);
    const std::string& pattern = texts[0];
    // The subject gets a block of its own, so that a read past its NUL is
    // caught.
    const std::vector<char> subject(texts[1].c_str(), texts[1].c_str() + texts[1].size() + 1);

    RegexpPtr record = regexp_compile(pattern.c_str());
    if (!record) return 0;
    const DialectReading model = read_pattern(pattern);
    fuzz::require(model.ok, "only patterns of the dialect compile");

    fuzz::watch_errors();
    const fuzz::Tables before(*record);
    const int found = regexp_execute(record.get(), subject.data());
    fuzz::require(found == 0 || found == 1, "a search answers 0 or 1");
    fuzz::require(fuzz::reported().empty(), "a search of a sound program reports nothing", fuzz::reports());
    if (found) fuzz::check_match(*record, subject.data(), model);
    const fuzz::Tables first(*record);
    if (!found) {
        if (runs_an_attempt(model, texts[1]))
            fuzz::require(first == fuzz::Tables::cleared(), "a search that ran an attempt and failed clears the tables");
        else
            fuzz::require(first == before, "a search that ran no attempt keeps the tables");
    }

    fuzz::require(regexp_execute(record.get(), subject.data()) == found, "searching again gives the same answer");
    if (found) fuzz::require(fuzz::Tables(*record) == first, "searching again gives the same tables");

    // The engine's bounded strategies must find the very same match. (Plain
    // backtracking is left out: it has no bound, and the public search
    // starts with it anyway.)
    const std::pair<regexp_internal::Strategy, const char*> bounded[] = {
        {strategies::marked_backtracking, "marked backtracking"}, {strategies::simulation, "simulation"}};
    for (const auto& [strategy, name] : bounded) {
        fuzz::require(regexp_internal::execute_with(record.get(), subject.data(), strategy) == found,
                      "every strategy gives the same answer", name);
        if (found) fuzz::require(fuzz::Tables(*record) == first, "every strategy gives the same tables", name);
    }
    fuzz::require(fuzz::reported().empty(), "no strategy reports anything", fuzz::reports());

    Pcre2Peer peer;
    std::string message;
    bool limit = false;
    if (!peer.compile(model.pcre2, message, limit)) {
        fuzz::require(limit, "PCRE2 compiles the translation", quoted(model.pcre2) + ": " + message);
        return 0;
    }
    Slots theirs;
    int error = 0;
    const Pcre2Peer::Outcome outcome = peer.search(texts[1], theirs, error);
    fuzz::require(error == 0, "PCRE2 searches without error", std::to_string(error));
    if (outcome == Pcre2Peer::Outcome::UNTRUSTED) return 0;
    const bool their_match = outcome == Pcre2Peer::Outcome::MATCH;
    const Slots ours = slots_of(*record, subject.data());
    fuzz::require(their_match == (found == 1) && (!their_match || theirs == ours), "the match is PCRE2's",
                  "PCRE2 pattern " + quoted(model.pcre2) + "\n  ours:  " + describe(found == 1, ours) +
                      "\n  PCRE2: " + describe(their_match, theirs));
    return 0;
}
