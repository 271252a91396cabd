// Differential test of the pattern engine against PCRE2.
//
// Random patterns of the dialect are read by the independent model in
// tests/support/dialect.cpp, which tells whether they compile, with which
// message they are refused, which hints they get, and how they read in PCRE2
// syntax. Each compiled pattern is searched in random subjects by PCRE2 and
// by each of our strategies (the public search, plain and marked
// backtracking, the simulation), and the answers are compared: match or not,
// the whole match, and every group slot, set or unset and where.
//
// Both engines search leftmost-first by backtracking with the same priorities
// (greedy repetition, alternatives from left to right, "?" trying its atom
// first), and both report for a group its last pass on the successful path.
// Ours fills a slot on the way back from the match, only while it is null, so
// the deepest visit of the group's start node and the deepest visit of its
// end node win; as a group cannot contain itself and every pass that enters
// it leaves through its end node, those two visits are one pass, the last.
// PCRE2 keeps the value of an earlier iteration when the last iteration of an
// enclosing repetition skipped the group ('((a)|b)+' on 'ab' gives group 2
// 'a'), and so does ours, the earlier pass being the last one through that
// group. Failed paths leave nothing in either engine. The comparison
// therefore admits no exception, and none was needed.
//
// Environment: GALDRIC_DIFF_SEED (default fixed), GALDRIC_DIFF_CASES (number
// of patterns), GALDRIC_DIFF_FIRST (index of the first case, for re-running
// one failing case).

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "regexp/execute.h"
#include "regexp/regexp.h"
#include "tests/support/dialect.h"
#include "tests/support/pcre2_peer.h"
#include "tests/support/strategies.h"

namespace {

constexpr std::uint64_t DEFAULT_SEED = 20261222;
constexpr std::uint64_t DEFAULT_CASES = 300000;
constexpr int SUBJECTS_PER_PATTERN = 8;
constexpr int MAX_REPORTED_FAILURES = 20;
constexpr std::size_t PLAIN_SUBJECT_LIMIT = 12;

std::uint64_t env_number(const char* name, std::uint64_t fallback) {
    const char* text = std::getenv(name);
    if (text == nullptr || *text == '\0') return fallback;
    return std::strtoull(text, nullptr, 0);
}

std::vector<std::string> reported_errors;
void record_error(const char* message) { reported_errors.emplace_back(message); }

// Random patterns, mostly well formed, sometimes with a few bytes mutated so
// that the refusals get exercised as well.
class PatternGenerator {
public:
    explicit PatternGenerator(std::mt19937_64& rng) : rng_(rng) {}

    std::string pattern() {
        groups_ = 0;
        out_.clear();
        alternation(0);
        if (chance(8)) mutate();
        return out_;
    }

    // Bytes the pattern mentions, to make matches in subjects likely.
    std::string subject(const std::string& pattern) {
        std::string alphabet = "aabbc";
        for (char c : pattern)
            if (std::strchr("()|*+?[^", c) == nullptr) alphabet += c;
        if (chance(8)) return sparse(alphabet);
        const int length = chance(10) ? 0 : chance(3) ? below(120) : below(chance(20) ? 24 : 10);
        std::string subject;
        for (int i = 0; i < length; ++i) subject += alphabet[below(static_cast<int>(alphabet.size()))];
        return subject;
    }

private:
    int below(int n) { return static_cast<int>(rng_() % static_cast<std::uint64_t>(n)); }
    bool chance(int percent) { return below(100) < percent; }

    // A long run of a byte the patterns never name, with a few short pieces
    // of the alphabet at random places: the engine's scans for start bytes
    // and required texts work in blocks, and their edges want testing.
    std::string sparse(const std::string& alphabet) {
        std::string subject(static_cast<std::size_t>(16 + below(100)), 'x');
        for (int pieces = 1 + below(4); pieces > 0; --pieces) {
            std::size_t at = static_cast<std::size_t>(below(static_cast<int>(subject.size())));
            for (int length = 1 + below(6); length > 0 && at < subject.size(); --length, ++at)
                subject[at] = alphabet[below(static_cast<int>(alphabet.size()))];
        }
        return subject;
    }

    void alternation(int depth) {
        const int branches = chance(70) ? 1 : 2 + below(2);
        for (int i = 0; i < branches; ++i) {
            if (i > 0) out_ += '|';
            branch(depth);
        }
    }

    void branch(int depth) {
        const int pieces = chance(8) ? 0 : 1 + below(depth == 0 ? 5 : 3);
        for (int i = 0; i < pieces; ++i) piece(depth);
    }

    void piece(int depth) {
        const bool nonempty = atom(depth);
        const int roll = below(100);
        char op = roll < 55 ? '\0' : roll < 70 ? '*' : roll < 85 ? '+' : '?';
        // Mostly keep to what compiles; the rest tests the refusal.
        if (!nonempty && op != '?' && op != '\0' && chance(90)) op = chance(50) ? '?' : '\0';
        if (op != '\0') out_ += op;
    }

    // Returns whether the atom can never match the empty text.
    bool atom(int depth) {
        const int roll = below(100);
        if (roll < 34) {
            static const char plain[] = "aaabbbcc$]-{}&\xe9";
            const int length = chance(5) ? 4 + below(5) : 1 + (chance(30) ? below(3) : 0);
            for (int i = 0; i < length; ++i) out_ += plain[below(sizeof plain - 1)];
            return true;
        }
        if (roll < 41) {
            static const char escaped[] = "^_.[()|?+*\\$anb]";
            out_ += '\\';
            out_ += escaped[below(sizeof escaped - 1)];
            return true;
        }
        if (roll < 51) {
            out_ += '.';
            return true;
        }
        if (roll < 64) {
            set();
            return true;
        }
        if (roll < 69) {
            out_ += '^';
            return false;
        }
        if (roll < 74) {
            out_ += '_';
            return false;
        }
        if (depth >= 3 || groups_ >= 9) {
            out_ += 'a';
            return true;
        }
        ++groups_;
        const std::size_t open = out_.size();
        out_ += '(';
        alternation(depth + 1);
        out_ += ')';
        // Asked of the model: "+" after a group compiles exactly when the
        // group can never match the empty text.
        return read_pattern(out_.substr(open) + "+").ok;
    }

    void set() {
        static const char members[] = "abcd$^_.*(\xe9\\]-";
        out_ += '[';
        if (chance(30)) out_ += '^';
        if (chance(15)) out_ += chance(50) ? ']' : '-';
        const int count = 1 + below(3);
        for (int i = 0; i < count; ++i) {
            const char first = members[below(sizeof members - 3)];
            out_ += first;
            if (chance(30)) {
                out_ += '-';
                // Mostly an ascending range; now and then a descending one.
                out_ += chance(90) ? static_cast<char>(first + below(4)) : static_cast<char>(first - 1 - below(3));
            }
        }
        if (chance(10)) out_ += '-';
        if (!chance(3)) out_ += ']';
    }

    void mutate() {
        static const char bytes[] = "^_.[]()|?+*\\-a";
        const int edits = 1 + below(2);
        for (int i = 0; i < edits; ++i) {
            const std::size_t at = out_.empty() ? 0 : static_cast<std::size_t>(below(static_cast<int>(out_.size()) + 1));
            const char byte = bytes[below(sizeof bytes - 1)];
            switch (below(3)) {
            case 0: out_.insert(at, 1, byte); break;
            case 1: if (at < out_.size()) out_[at] = byte; break;
            default: if (at < out_.size()) out_.erase(at, 1); break;
            }
        }
    }

    std::mt19937_64& rng_;
    int groups_ = 0;
    std::string out_;
};

struct Totals {
    std::uint64_t patterns = 0;
    std::uint64_t compiled = 0;
    std::uint64_t refused = 0;
    std::uint64_t searches = 0;
    std::uint64_t matches = 0;
    std::uint64_t untrusted = 0;
    int failures = 0;
};

// One search by the public entry or by one of the engine's strategies.
struct Outcome {
    std::string strategy;
    bool matched = false;
    Slots slots;
    std::vector<std::string> errors;
    // After no match: whether the tables were cleared or kept as they must.
    bool tables_right = true;
};


class DiffRun {
public:
    // A run without a seed checks a fixed list; its failures need no rerun hint.
    DiffRun(std::uint64_t seed, bool seeded, Totals& totals) : seed_(seed), seeded_(seeded), totals_(totals) {}

    // Checks one pattern against the model and, when it compiles, searches
    // the subjects with both engines.
    void check(std::uint64_t index, const std::string& pattern, const std::vector<std::string>& subjects) {
        index_ = index;
        ++totals_.patterns;
        const DialectReading model = read_pattern(pattern);
        reported_errors.clear();
        RegexpPtr ours = regexp_compile(pattern.c_str());
        const std::vector<std::string> errors = reported_errors;

        if (!model.ok) {
            ++totals_.refused;
            if (ours || errors.size() != 1 || errors[0] != model.error)
                fail(pattern, "", "the pattern must be refused with \"" + model.error + "\"; ours " +
                                      (ours ? std::string("compiled it") : "refused it") + " reporting " + joined(errors));
            return;
        }
        if (!ours && errors == std::vector<std::string>{"regexp too big"} && too_big_is_plausible(pattern)) {
            ++totals_.refused;
            return;
        }
        if (!ours || !errors.empty()) {
            fail(pattern, "", "the pattern must compile; ours " + std::string(ours ? "compiled it" : "refused it") +
                                  " reporting " + joined(errors));
            return;
        }
        ++totals_.compiled;
        check_hints(pattern, model, *ours);

        Pcre2Peer theirs;
        std::string message;
        bool limit = false;
        if (!theirs.compile(model.pcre2, message, limit)) {
            fail(pattern, "", "PCRE2 refuses the translation " + quoted(model.pcre2) + ": " + message);
            return;
        }
        for (const std::string& subject : subjects) compare(pattern, model, *ours, theirs, subject);
    }

private:
    static std::string joined(const std::vector<std::string>& errors) {
        if (errors.empty()) return "no error";
        std::string text;
        for (const std::string& error : errors) text += (text.empty() ? "\"" : ", \"") + error + "\"";
        return text;
    }

    void fail(const std::string& pattern, const std::string& subject, const std::string& what) {
        if (++totals_.failures > MAX_REPORTED_FAILURES) return;
        std::string rerun;
        if (seeded_)
            rerun = "\n  rerun: GALDRIC_DIFF_SEED=" + std::to_string(seed_) + " GALDRIC_DIFF_FIRST=" +
                    std::to_string(index_) + " GALDRIC_DIFF_CASES=1 regexp_diff_tests";
        ADD_FAILURE() << "pattern " << quoted(pattern) << " subject " << quoted(subject) << "\n  " << what << rerun;
    }

    void check_hints(const std::string& pattern, const DialectReading& model, const regexp& ours) {
        const bool must_agrees =
            model.has_must ? ours.must_text != nullptr && ours.must_text == model.must_text &&
                                 ours.must_length == static_cast<std::int32_t>(model.must_text.size())
                           : ours.must_text == nullptr && ours.must_length == 0;
        if (ours.start_char == model.start_char && (ours.anchored != 0) == model.anchored && must_agrees) return;
        std::ostringstream text;
        text << "hints: expected start_char " << static_cast<int>(model.start_char) << " anchored " << model.anchored
             << " must_text " << (model.has_must ? quoted(model.must_text) : "null") << "; ours start_char "
             << static_cast<int>(ours.start_char) << " anchored " << static_cast<int>(ours.anchored) << " must_text "
             << (ours.must_text ? quoted(ours.must_text) : "null") << " must_length " << ours.must_length;
        fail(pattern, "", text.str());
    }

    void compare(const std::string& pattern, const DialectReading& model, regexp& ours, const Pcre2Peer& theirs,
                 const std::string& subject) {
        ++totals_.searches;
        Outcome reference{"PCRE2", false, {}, {}};
        int error = 0;
        const Pcre2Peer::Outcome peer = theirs.search(subject, reference.slots, error);
        const std::string where = "PCRE2 pattern " + quoted(model.pcre2) + "\n  ";
        if (error != 0) {
            fail(pattern, subject, where + "PCRE2 error " + std::to_string(error));
            return;
        }
        reference.matched = peer == Pcre2Peer::Outcome::MATCH;

        const bool attempted = runs_an_attempt(model, subject);
        const Outcome public_search = search(ours, subject, attempted, "regexp_execute", nullptr);
        if (public_search.matched) ++totals_.matches;
        if (peer == Pcre2Peer::Outcome::UNTRUSTED) {
            // Without PCRE2's answer the strategies can still be held to
            // each other.
            ++totals_.untrusted;
            reference = public_search;
        }
        std::vector<Outcome> outcomes{public_search};
        // Plain backtracking has no bound: on a short subject even an
        // exponential search ends soon enough.
        if (subject.size() <= PLAIN_SUBJECT_LIMIT)
            outcomes.push_back(search(ours, subject, attempted, "plain backtracking", strategies::plain_backtracking));
        outcomes.push_back(search(ours, subject, attempted, "marked backtracking", strategies::marked_backtracking));
        outcomes.push_back(search(ours, subject, attempted, "simulation", strategies::simulation));

        for (const Outcome& outcome : outcomes) {
            std::string trouble;
            if (!outcome.errors.empty()) trouble = "the search reported " + joined(outcome.errors) + "; ";
            if (!outcome.tables_right)
                trouble += attempted ? "a search that ran an attempt left slots set; "
                                     : "a search that ran no attempt changed the tables; ";
            if (outcome.matched != reference.matched) trouble += "the engines disagree on matching; ";
            if (outcome.matched && reference.matched && outcome.slots != reference.slots) trouble += "the slots differ; ";
            if (trouble.empty()) continue;
            fail(pattern, subject, where + trouble + "\n  ours (" + outcome.strategy + "): " +
                                       describe(outcome.matched, outcome.slots) + "\n  " + reference.strategy + ": " +
                                       describe(reference.matched, reference.slots) +
                                       "\n  groups in the pattern: " + std::to_string(model.groups));
            return;
        }
    }

    // The public entry (no strategy) or one of the engine's strategies,
    // which must all find the same match.
    static Outcome search(regexp& ours, const std::string& subject, bool attempted, const char* strategy,
                          regexp_internal::Strategy one) {
        reported_errors.clear();
        const char* text = subject.c_str();
        Outcome outcome{strategy, false, {}, {}};
        const char* const* starts = ours.match_start;
        const char* const* ends = ours.match_end;
        const std::vector<const char*> before(starts, starts + SUBMATCH_SLOTS);
        const std::vector<const char*> before_ends(ends, ends + SUBMATCH_SLOTS);
        outcome.matched =
            (one != nullptr ? regexp_internal::execute_with(&ours, text, one) : regexp_execute(&ours, text)) == 1;
        outcome.slots = slots_of(ours, text);
        outcome.errors = reported_errors;
        if (!outcome.matched) {
            const std::vector<const char*> after(starts, starts + SUBMATCH_SLOTS);
            const std::vector<const char*> after_ends(ends, ends + SUBMATCH_SLOTS);
            const std::vector<const char*> cleared(SUBMATCH_SLOTS, nullptr);
            outcome.tables_right = attempted ? after == cleared && after_ends == cleared
                                             : after == before && after_ends == before_ends;
        }
        return outcome;
    }

    std::uint64_t seed_;
    bool seeded_;
    Totals& totals_;
    std::uint64_t index_ = 0;
};

// Each case draws from its own generator, so a failing case can be re-run
// alone from its index.
std::mt19937_64 case_rng(std::uint64_t seed, std::uint64_t index) {
    std::seed_seq sequence{static_cast<std::uint32_t>(seed), static_cast<std::uint32_t>(seed >> 32),
                           static_cast<std::uint32_t>(index), static_cast<std::uint32_t>(index >> 32)};
    return std::mt19937_64(sequence);
}

class RegexpDiff : public ::testing::Test {
protected:
    void SetUp() override {
        saved_handler_ = error_handler;
        error_handler = record_error;
    }
    void TearDown() override { error_handler = saved_handler_; }

    RegexpErrorHandler saved_handler_ = nullptr;
};

TEST_F(RegexpDiff, RandomPatternsAgreeWithPcre2AndTheDialect) {
    const std::uint64_t seed = env_number("GALDRIC_DIFF_SEED", DEFAULT_SEED);
    const std::uint64_t cases = env_number("GALDRIC_DIFF_CASES", DEFAULT_CASES);
    const std::uint64_t first = env_number("GALDRIC_DIFF_FIRST", 0);
    Totals totals;
    DiffRun run(seed, true, totals);
    const auto began = std::chrono::steady_clock::now();
    for (std::uint64_t index = first; index < first + cases; ++index) {
        std::mt19937_64 rng = case_rng(seed, index);
        PatternGenerator generator(rng);
        const std::string pattern = generator.pattern();
        std::vector<std::string> subjects;
        for (int i = 0; i < SUBJECTS_PER_PATTERN; ++i) subjects.push_back(generator.subject(pattern));
        run.check(index, pattern, subjects);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    std::printf("seed %llu, cases %llu..%llu: %llu patterns, %llu compiled, %llu refused; %llu searches, "
                "%llu matches, %llu untrusted (PCRE2 limit); %d failures; %.1f s\n",
                static_cast<unsigned long long>(seed), static_cast<unsigned long long>(first),
                static_cast<unsigned long long>(first + cases - 1), static_cast<unsigned long long>(totals.patterns),
                static_cast<unsigned long long>(totals.compiled), static_cast<unsigned long long>(totals.refused),
                static_cast<unsigned long long>(totals.searches), static_cast<unsigned long long>(totals.matches),
                static_cast<unsigned long long>(totals.untrusted), totals.failures, seconds);
    EXPECT_EQ(totals.failures, 0);
    // A generator that stopped producing matches or refusals would make the
    // comparison hollow.
    if (cases >= 1000) {
        EXPECT_GT(totals.matches * 5, totals.searches) << "too few of the random searches match";
        EXPECT_GT(totals.refused * 50, totals.patterns) << "too few of the random patterns are refused";
        EXPECT_LT(totals.untrusted * 1000, totals.searches) << "too many searches hit the PCRE2 limit";
    }
}

// Constructs whose group slots depend on the finer points of backtracking
// and recording, each searched in every short subject over its alphabet.
TEST_F(RegexpDiff, GroupRecordingCasesAgreeWithPcre2OnAllShortSubjects) {
    struct Case {
        const char* pattern;
        const char* alphabet;
    };
    const Case cases[] = {
        {"(a|ab)(c|bcd)(d*)", "abcd"}, {"((a)|b)*", "ab"},       {"((a)|(b))+c", "abc"},
        {"((a)?b)+", "ab"},            {"(a|(b))+a", "ab"},      {"(a(b)?)+", "ab"},
        {"((a)|b)*(b)", "ab"},         {"(a*)?(a)", "ab"},       {"(a|)?b", "ab"},
        {"(^a|b)+", "ab"},             {"(a_|b)+", "ab"},        {"((ab)|a)*b", "ab"},
        {"(a|b)*ab", "ab"},            {"((a)|ab)((c)|bc)", "abc"}, {"(a+)+b", "ab"},
        {"([ab]*)(b)", "ab"},          {"(.)*(.)", "ab"},        {"((.)(.))*", "ab"},
        {"(a?)?a", "a"},               {"()a|(b)", "ab"},
    };
    Totals totals;
    DiffRun run(0, false, totals);
    std::uint64_t index = 0;
    for (const Case& c : cases) {
        std::vector<std::string> subjects{""};
        for (std::size_t length = 1; length <= 5; ++length) {
            const std::size_t base = std::strlen(c.alphabet);
            std::size_t count = 1;
            for (std::size_t i = 0; i < length; ++i) count *= base;
            for (std::size_t n = 0; n < count; ++n) {
                std::string subject;
                for (std::size_t i = 0, rest = n; i < length; ++i, rest /= base) subject += c.alphabet[rest % base];
                subjects.push_back(subject);
            }
        }
        run.check(index++, c.pattern, subjects);
    }
    EXPECT_EQ(totals.compiled, std::size(cases));
    EXPECT_EQ(totals.failures, 0);
}

}  // namespace
