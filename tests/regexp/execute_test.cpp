// The matcher: which match is found and what the groups record, the hints'
// effect on the tables, error reports, and the bounded search strategies.
#include "regexp_test_support.h"

#include "regexp/leftmost.h"
#include "regexp/work.h"

#include <array>
#include <cstring>
#include <random>
#include <thread>
#include <tuple>

namespace {


// Outcome of a match: slot, start offset, end offset for every set slot.
Outcome matched(std::initializer_list<std::array<int, 3>> slots) {
    Outcome o;
    o.found = 1;
    for (int i = 0; i < SUBMATCH_SLOTS; ++i) o.start[i] = o.end[i] = -1;
    for (const auto& s : slots) {
        o.start[s[0]] = s[1];
        o.end[s[0]] = s[2];
    }
    return o;
}

Outcome no_match() {
    Outcome o = matched({});
    o.found = 0;
    return o;
}

struct MatchCase {
    const char* pattern;
    std::string subject;
    Outcome expected;
};

const std::vector<MatchCase>& match_cases() {
    static const std::vector<MatchCase> cases = {
        {"a|ab", "ab", matched({{0, 0, 1}})},
        {"(a)*", "aaa", matched({{0, 0, 3}, {1, 2, 3}})},
        {"(a|ab)(c|bcd)(d*)", "abcd", matched({{0, 0, 4}, {1, 0, 1}, {2, 1, 4}, {3, 4, 4}})},
        {"(b)|(c)", "xc", matched({{0, 1, 2}, {2, 1, 2}})},
        {"(a|b)*c", "abac", matched({{0, 0, 4}, {1, 2, 3}})},
        {"x*", "abc", matched({{0, 0, 0}})},
        {"_", "abc", matched({{0, 3, 3}})},
        {"a_", "aba", matched({{0, 2, 3}})},
        {"a.*b", "aXbYb", matched({{0, 0, 5}})},
        {"[^a]+", "aabbcc", matched({{0, 2, 6}})},
        {"colou?r", "the color", matched({{0, 4, 9}})},
        {"abc*", "abx", matched({{0, 0, 2}})},
        {"b$", "ab$c", matched({{0, 1, 3}})},
        {"b\\$", "ab$c", matched({{0, 1, 3}})},
        {"\\_", "a_b", matched({{0, 1, 2}})},
        {"a_b", "a_b", no_match()},
        {"[\\]]", "x\\]", matched({{0, 1, 3}})},
        {"\\\\", "a\\b", matched({{0, 1, 2}})},
        {"a\\n", "an", matched({{0, 0, 2}})},
        {"", "", matched({{0, 0, 0}})},
        {"^", "", matched({{0, 0, 0}})},
        {"_", "", matched({{0, 0, 0}})},
        {"a*", "", matched({{0, 0, 0}})},
        {".", "", no_match()},
        {"", "xyz", matched({{0, 0, 0}})},
        {"a|", "xa", matched({{0, 0, 0}})},
        {"^a", "ba", no_match()},
        {"b^", "ab", no_match()},
        {"(^a|b)", "ca", no_match()},
        // A group passed several times reports its last pass; a nested group
        // keeps the pass in which it last took part.
        {"((a)|b)*", "ab", matched({{0, 0, 2}, {1, 1, 2}, {2, 0, 1}})},
        {"(a(b)?)+", "aba", matched({{0, 0, 3}, {1, 2, 3}, {2, 1, 2}})},
        {"(ab|cd)*x", "abcdx", matched({{0, 0, 5}, {1, 2, 4}})},
        // A failed path leaves nothing behind.
        {"(a)b|ac", "ac", matched({{0, 0, 2}})},
        {"(a+)+b", "aaab", matched({{0, 0, 4}, {1, 0, 3}})},
        {"(a|aa)+c", "aaac", matched({{0, 0, 4}, {1, 2, 3}})},
        // Greedy repeats give back one character at a time.
        {"(.*)(.*)", "ab", matched({{0, 0, 2}, {1, 0, 2}, {2, 2, 2}})},
        {"(a*)(ab)", "aaab", matched({{0, 0, 4}, {1, 0, 2}, {2, 2, 4}})},
        {"([a-z]+)=([0-9]+)", "Key: name=42;", matched({{0, 5, 12}, {1, 5, 9}, {2, 10, 12}})},
        {"x+y", "xxxz xy", matched({{0, 5, 7}})},
        {"(x)?x", "x", matched({{0, 0, 1}})},
        {"[\x80-\xff]+", "a\xc3\xa9z", matched({{0, 1, 3}})},
    };
    return cases;
}

TEST(Matcher, FindsTheBacktrackingMatch) {
    for (const MatchCase& c : match_cases()) {
        SCOPED_TRACE(std::string(c.pattern) + " on " + c.subject);
        RegexpPtr record = regexp_compile(c.pattern);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(search(record.get(), c.subject), c.expected);
    }
}

TEST(Matcher, StrategiesAgreeOnTheTable) {
    for (const MatchCase& c : match_cases()) {
        SCOPED_TRACE(std::string(c.pattern) + " on " + c.subject);
        RegexpPtr record = regexp_compile(c.pattern);
        ASSERT_NE(record, nullptr);
        const std::pair<regexp_internal::Strategy, const char*> each[] = {
            {strategies::plain_backtracking, "plain"}, {strategies::marked_backtracking, "marked"},
            {strategies::simulation, "simulation"}};
        for (const auto& [strategy, name] : each) EXPECT_EQ(search(record.get(), c.subject, strategy), c.expected) << name;
    }
}

// Random patterns of the dialect over a small alphabet, searched with every
// strategy: all must give the plain backtracking result.
std::string random_pattern(std::mt19937& rng, int depth, int& groups);

std::string random_atom(std::mt19937& rng, int depth, int& groups) {
    const char* const atoms[] = {"a", "b", "c", "ab", ".", "[ab]", "[^a]", "[a-c]", "\\.", "^", "_"};
    const int pick = static_cast<int>(rng() % 14);
    if (pick < 11) return atoms[pick];
    if (depth > 2 || groups >= 9) return "a";
    ++groups;
    return "(" + random_pattern(rng, depth + 1, groups) + ")";
}

std::string random_pattern(std::mt19937& rng, int depth, int& groups) {
    std::string pattern;
    const int branches = 1 + static_cast<int>(rng() % 3 == 0);
    for (int b = 0; b < branches; ++b) {
        if (b > 0) pattern += '|';
        const int pieces = 1 + static_cast<int>(rng() % 3);
        for (int i = 0; i < pieces; ++i) {
            pattern += random_atom(rng, depth, groups);
            const char* const ops[] = {"", "", "*", "+", "?"};
            pattern += ops[rng() % 5];
        }
    }
    return pattern;
}

TEST(Matcher, StrategiesAgreeOnRandomPatterns) {
    std::mt19937 rng(20261222);
    int compared = 0;
    for (int round = 0; round < 6000; ++round) {
        int groups = 0;
        const std::string pattern = random_pattern(rng, 0, groups);
        RegexpPtr record = regexp_compile(pattern.c_str());
        if (record == nullptr) continue;  // e.g. "*" on an atom that can be empty
        for (int s = 0; s < 4; ++s) {
            std::string subject;
            const int length = static_cast<int>(rng() % 16);
            for (int i = 0; i < length; ++i) subject += "abc."[rng() % 4];
            SCOPED_TRACE(pattern + " on " + subject);
            const Outcome plain = search(record.get(), subject, strategies::plain_backtracking);
            EXPECT_EQ(search(record.get(), subject, strategies::marked_backtracking), plain);
            EXPECT_EQ(search(record.get(), subject, strategies::simulation), plain);
            EXPECT_EQ(search(record.get(), subject), plain);
            ++compared;
        }
    }
    EXPECT_GT(compared, 10000);
}

// The answer on a long subject hands the strategies the leftmost start;
// the plain search, which tries every position in turn, is the oracle. The
// pass is given every first position no match begins before.
TEST(Matcher, TheBackwardPassFindsTheLeftmostStart) {
    std::mt19937 rng(20261223);
    int compared = 0;
    int matched = 0;
    for (int round = 0; round < 3000; ++round) {
        int groups = 0;
        const std::string pattern = random_pattern(rng, 0, groups);
        RegexpPtr record = regexp_compile(pattern.c_str());
        if (record == nullptr) continue;
        const regexp_internal::Program& program = regexp_internal::RecordState::of(*record).decoded().program;
        std::string subject;
        const int length = static_cast<int>(rng() % 24);
        for (int i = 0; i < length; ++i) subject += "abc."[rng() % 4];
        const Outcome plain = search(record.get(), subject, strategies::plain_backtracking);
        const int last_from = plain.found ? plain.start[0] : length;
        for (int from = 0; from <= last_from; ++from) {
            SCOPED_TRACE(pattern + " on \"" + subject + "\" from " + std::to_string(from));
            const auto* text = reinterpret_cast<const unsigned char*>(subject.c_str());
            regexp_internal::Subject whole(text);
            const unsigned char* start = nullptr;
            const regexp_internal::Leftmost leftmost = regexp_internal::find_leftmost(program, whole, text + from, start);
            ASSERT_NE(leftmost, regexp_internal::Leftmost::UNKNOWN);
            EXPECT_EQ(leftmost == regexp_internal::Leftmost::FOUND, plain.found == 1);
            if (plain.found) {
                EXPECT_EQ(start - text, plain.start[0]);
            }
            ++compared;
        }
        matched += plain.found;
    }
    EXPECT_GT(compared, 5000);
    EXPECT_GT(matched, 1000);
}

// Long subjects make the automatic search exceed its step budget and switch
// to marked states in the middle of an attempt; the result must not change.
// Programs whose every match ends at "_" are passed backwards first, with
// the sets that earlier searches of the record built: one record searches
// subjects that end as a match does and subjects that do not, short and
// long, in an order that makes each reuse and extend the cache, and
// answers as plain backtracking does, slots and all.
TEST(Matcher, TheBackwardPassFirstAnswersAsBacktrackingOverManySubjects) {
    const char* const patterns[] = {"(true|false)_", "(a|b)*c_", "([a-z]+)+=_", "(ab|cd)*x_", "[0-9]+:[0-9]+_",
                                    "^(x|y)*z_",     "a*_",      "(.*)=(.*)_",  "_",          "(q|)_"};
    const std::string subjects[] = {"", "c", "abc", "abcx", "set x true", "x false ", "aaaa=", "abab=a",
                                    "xyyxz", "12:30", "1:2:3", "=", "q", "abcdx", "zz"};
    for (const char* pattern : patterns) {
        RegexpPtr record = regexp_compile(pattern);
        ASSERT_NE(record, nullptr);
        for (int round = 0; round < 3; ++round) {
            for (const std::string& base : subjects) {
                // The later rounds put a long run before the same ending.
                const std::string subject = std::string(round == 0 ? 0 : 50 * round, round == 1 ? 'a' : 'x') + base;
                SCOPED_TRACE(std::string(pattern) + " on " + subject);
                EXPECT_EQ(search(record.get(), subject), search(record.get(), subject, strategies::plain_backtracking));
            }
        }
    }
}

TEST(Matcher, SwitchingStrategyMidSearchKeepsTheResult) {
    std::mt19937 rng(4095);
    int compared = 0;
    for (int round = 0; round < 800; ++round) {
        int groups = 0;
        const std::string pattern = random_pattern(rng, 0, groups);
        RegexpPtr record = regexp_compile(pattern.c_str());
        if (record == nullptr) continue;
        std::string subject;
        const int length = 1000 + static_cast<int>(rng() % 2000);
        for (int i = 0; i < length; ++i) subject += "aab"[rng() % 3];
        subject += "abc."[rng() % 4];
        SCOPED_TRACE(pattern + " on a subject of " + std::to_string(subject.size()));
        const Outcome marked = search(record.get(), subject, strategies::marked_backtracking);
        EXPECT_EQ(search(record.get(), subject, strategies::simulation), marked);
        EXPECT_EQ(search(record.get(), subject), marked);
        ++compared;
    }
    EXPECT_GT(compared, 400);
}

// Past 64 KB a search that spends its budget first finds, without slots,
// whether there is a match at all; an answer of no must be right, and the
// match it lets through must be the one the other strategies find.
TEST(Matcher, LongSubjectsAreAnsweredAsTheyAreMatched) {
    std::mt19937 rng(65536);
    int compared = 0;
    int matched = 0;
    for (int round = 0; round < 60; ++round) {
        int groups = 0;
        const std::string pattern = random_pattern(rng, 0, groups);
        RegexpPtr record = regexp_compile(pattern.c_str());
        if (record == nullptr) continue;
        std::string subject;
        const int length = 70000 + static_cast<int>(rng() % 2000);
        for (int i = 0; i < length; ++i) subject += "aab"[rng() % 3];
        subject += "abc."[rng() % 4];
        SCOPED_TRACE(pattern + " on a subject of " + std::to_string(subject.size()));
        const Outcome simulated = search(record.get(), subject, strategies::simulation);
        EXPECT_EQ(search(record.get(), subject), simulated);
        ++compared;
        matched += simulated.found;
    }
    EXPECT_GT(compared, 30);
    EXPECT_GT(matched, 0);
    EXPECT_LT(matched, compared);
}

// A subject given by its length: cut there or at its first NUL, given with
// the NUL after it, and ending on the last readable byte, where the search
// must not read on.
TEST(Matcher, TheSearchOfALengthAnswersAsTheSearchOfItsText) {
    const GuardedPages pages;
    ASSERT_TRUE(pages.ready());
    char* const page_end = pages.readable() + GuardedPages::SIZE;
    struct Cut {
        const char* what;
        std::string after;   // the bytes after the subject in the buffer
        bool with_after;     // the length takes them in
    };
    const std::vector<Cut> cuts = {
        {"cut by the length", "ab_c", false},
        {"cut by a NUL", std::string("\0a_bc", 5), true},
        {"its NUL within the length", std::string(1, '\0'), true},
        {"at the end of the readable bytes", "", false},
    };
    for (const MatchCase& c : match_cases()) {
        RegexpPtr record = regexp_compile(c.pattern);
        ASSERT_NE(record, nullptr);
        for (const Cut& cut : cuts) {
            SCOPED_TRACE(std::string(c.pattern) + " on " + c.subject + ", " + cut.what);
            const std::string bytes = c.subject + cut.after;
            char* const text = page_end - bytes.size();
            std::memcpy(text, bytes.data(), bytes.size());
            const std::size_t length = cut.with_after ? bytes.size() : c.subject.size();
            Outcome o;
            o.found = regexp_execute_n(record.get(), text, length);
            for (int i = 0; i < SUBMATCH_SLOTS; ++i) {
                o.start[i] = record->match_start[i] ? static_cast<int>(record->match_start[i] - text) : -1;
                o.end[i] = record->match_end[i] ? static_cast<int>(record->match_end[i] - text) : -1;
            }
            EXPECT_EQ(o, c.expected);
        }
    }
    // What a failed search leaves in the tables is what regexp_execute
    // leaves: a subject the hints reject keeps the caller's match.
    RegexpPtr record = regexp_compile("x*ab.cd");
    ASSERT_NE(record, nullptr);
    const std::string first = "xxabZcd--";
    ASSERT_EQ(regexp_execute_n(record.get(), first.data(), 7), 1);
    EXPECT_EQ(record->match_start[0], first.data());
    EXPECT_EQ(record->match_end[0], first.data() + 7);
    const std::string lacking = "xxabZc";
    EXPECT_EQ(regexp_execute_n(record.get(), lacking.data(), lacking.size()), 0);
    EXPECT_EQ(record->match_start[0], first.data());
    const std::string failing = "abcd";
    EXPECT_EQ(regexp_execute_n(record.get(), failing.data(), failing.size()), 0);
    EXPECT_EQ(record->match_start[0], nullptr);
}

TEST(Matcher, HintRejectionKeepsThePreviousTables) {
    RegexpPtr record = regexp_compile("x*ab.cd");
    ASSERT_NE(record, nullptr);
    const std::string first = "xxabZcd";
    ASSERT_EQ(search(record.get(), first), matched({{0, 0, 7}}));
    const char* previous_start = record->match_start[0];
    EXPECT_EQ(regexp_execute(record.get(), "no such text"), 0);  // no 'cd': no attempt
    EXPECT_EQ(record->match_start[0], previous_start);

    // An attempt that ran and failed clears the tables.
    EXPECT_EQ(regexp_execute(record.get(), "abcd"), 0);
    EXPECT_EQ(record->match_start[0], nullptr);
    EXPECT_EQ(record->match_end[0], nullptr);

    // The start character likewise tells whether an attempt runs.
    RegexpPtr starts_with_q = regexp_compile("q(r)s");
    ASSERT_NE(starts_with_q, nullptr);
    ASSERT_EQ(regexp_execute(starts_with_q.get(), first.c_str()), 0);
    EXPECT_EQ(starts_with_q->match_start[0], nullptr) << "never searched yet";
    const std::string hit = "qrs";
    ASSERT_EQ(search(starts_with_q.get(), hit), matched({{0, 0, 3}, {1, 1, 2}}));
    EXPECT_EQ(regexp_execute(starts_with_q.get(), "zzz"), 0);  // no 'q' anywhere
    EXPECT_EQ(starts_with_q->match_start[1], hit.c_str() + 1);
    EXPECT_EQ(regexp_execute(starts_with_q.get(), "qq"), 0);  // attempts ran
    EXPECT_EQ(starts_with_q->match_start[1], nullptr);

    // A subject that lacks a text every match needs is refused early, and
    // still only the start character tells what the tables keep.
    RegexpPtr needs_zz = regexp_compile("q[0-9]*zz");
    ASSERT_NE(needs_zz, nullptr);
    const std::string good = "q12zz";
    ASSERT_EQ(search(needs_zz.get(), good), matched({{0, 0, 5}}));
    EXPECT_EQ(regexp_execute(needs_zz.get(), "a1z"), 0);
    EXPECT_EQ(needs_zz->match_start[0], good.c_str());
    EXPECT_EQ(regexp_execute(needs_zz.get(), "q1z"), 0);
    EXPECT_EQ(needs_zz->match_start[0], nullptr);
}

TEST(Matcher, RefusedArgumentsAndDamagedPrograms) {
    ErrorLog log;
    EXPECT_EQ(regexp_execute(nullptr, "a"), 0);
    RegexpPtr record = regexp_compile("a");
    EXPECT_EQ(regexp_execute(record.get(), nullptr), 0);
    EXPECT_EQ(log.messages(), (std::vector<std::string>{"NULL parameter", "NULL parameter"}));

    struct Damage {
        const char* pattern;
        int offset;           // program byte to overwrite
        unsigned char value;
        int answer;
        const char* message;
    };
    const Damage damages[] = {
        {"abc", 0, 0x00, 0, "corrupted program"},
        {"abc", 11, 12, 0, "memory corruption"},    // OP_END becomes an unused code
        {"a(b)c", 9, 20, 0, "memory corruption"},   // group start 0 does not exist
        {"abc", 6, 0x00, 0, "corrupted pointers"},  // the literal loses its successor
        // "*" over a node it cannot count counts nothing and goes on.
        {"x*", 7, OP_EMPTY, 1, "internal foulup"},
    };
    for (const Damage& d : damages) {
        SCOPED_TRACE(d.pattern);
        RegexpPtr damaged = regexp_compile(d.pattern);
        ASSERT_NE(damaged, nullptr);
        regexp_internal::code_of(damaged.get())[d.offset] = d.value;
        log.messages().clear();
        EXPECT_EQ(regexp_execute(damaged.get(), "xxabc"), d.answer);
        ASSERT_FALSE(log.messages().empty());
        EXPECT_EQ(log.messages().front(), d.message);
    }
}

// Subjects that defeat plain backtracking or deep recursion; each row keeps
// its must literal in the subject so that no prefilter rejects it.
struct HardCase {
    const char* pattern;
    std::string subject;
    Outcome expected;
};

std::string repeat(const std::string& unit, int times) {
    std::string s;
    s.reserve(unit.size() * static_cast<std::size_t>(times));
    for (int i = 0; i < times; ++i) s += unit;
    return s;
}

// The steps a search of a subject of `length` bytes may take. Each
// strategy runs every state at a position at most once, and each byte of a
// repeat's run once per state, within states x (length + 1) of each; a
// search runs at most plain backtracking up to its budget, backtracking
// that goes on marked, the backward pass, marked backtracking again and the
// simulation (which lists and advances each state once per position).
std::uint64_t work_bound(regexp* record, std::size_t length) {
    const auto states =
        static_cast<std::uint64_t>(regexp_internal::RecordState::of(*record).decoded().program.simulation_states);
    return 8 * states * (length + 1) + 4096;
}

// The steps that one search takes.
template <typename Search>
std::uint64_t steps_of(Search search) {
    const std::uint64_t before = regexp_internal::steps_taken;
    search();
    return regexp_internal::steps_taken - before;
}

TEST(Matcher, LongAndPathologicalSubjects) {
    constexpr int MILLION = 1000000;
    const std::string as = repeat("a", MILLION);
    const std::string escaped_chain = repeat("\\a", 3000);  // 3000 one-byte literal nodes in a row
    const std::vector<HardCase> cases = {
        {escaped_chain.c_str(), "b" + repeat("a", 6000), matched({{0, 1, 3001}})},
        {"(a)*x", as + "x", matched({{0, 0, MILLION + 1}, {1, MILLION - 1, MILLION}})},
        {"(a)*x", as + "yx", matched({{0, MILLION + 1, MILLION + 2}})},
        {"(ab|cd)*x", repeat("abcd", MILLION / 4) + "x",
         matched({{0, 0, MILLION + 1}, {1, MILLION - 2, MILLION}})},
        {"(a|b)*c_", "c" + repeat("ab", MILLION / 2), no_match()},
        {"(a+)+b", "b" + repeat("a", 4095), no_match()},
        {"(a+)+b", repeat("a", 100000) + "b", matched({{0, 0, 100001}, {1, 0, 100000}})},
        {"(a|aa)+c", "c" + repeat("a", 4095), no_match()},
        {"(.+)*x", "x" + repeat("y", 4095), matched({{0, 0, 1}})},
        {"(x+x+)+y", repeat("x", 4095) + "y-", matched({{0, 0, 4096}, {1, 0, 4095}})},
        {"[a-z]+=[0-9]+", repeat("k", 100000) + "=", no_match()},
    };
    for (const HardCase& c : cases) {
        SCOPED_TRACE(c.pattern);
        RegexpPtr record = regexp_compile(c.pattern);
        ASSERT_NE(record, nullptr);
        const std::uint64_t steps = steps_of([&] { EXPECT_EQ(search(record.get(), c.subject), c.expected); });
        EXPECT_GT(steps, 0u);
        EXPECT_LE(steps, work_bound(record.get(), c.subject.size()));
        // The memory-bounded simulation gives the same answer on the same input.
        EXPECT_EQ(search(record.get(), c.subject, strategies::simulation), c.expected);
    }
}

TEST(Matcher, PathologicalLinesStayFast) {
    const std::pair<const char*, std::string> cases[] = {
        {"(a+)+b", "b" + repeat("a", 4095)},
        {"(a|aa)+c", "c" + repeat("a", 4095)},
        {"(a|b)*c_", "c" + repeat("ab", 2047)},
    };
    for (const auto& [pattern, subject] : cases) {
        RegexpPtr record = regexp_compile(pattern);
        ASSERT_NE(record, nullptr);
        for (int i = 0; i < 10; ++i) {
            const std::uint64_t steps =
                steps_of([&] { EXPECT_EQ(regexp_execute(record.get(), subject.c_str()), 0); });
            EXPECT_GT(steps, 0u) << pattern;
            EXPECT_LE(steps, work_bound(record.get(), subject.size())) << pattern;
        }
    }
}

// The start-position scan reads whole aligned blocks, bytes before the
// subject and past its NUL included, and checks the byte after a first byte
// across the blocks' edges. Each subject lies at every offset of a block,
// between bytes that would match, and holds its match at every place among
// near misses: the match found is the one planted.
TEST(Matcher, StartScanFindsEveryPlaceAtEveryAlignment) {
    struct Case {
        const char* pattern;
        std::string match;
        std::string misses;  // hold no match, nor make one with the match's bytes
        char before_end;     // a last byte that matches there; 0: none
    };
    const Case cases[] = {
        // Two first bytes, each with one byte that can follow it.
        {"(La|Sh)x", "Shx", "L S Lb Sa Lay Sh- xL", 0},
        // One first byte, common, that seldom begins a match.
        {"co[lx]", "col", "c o cc cor oc ccd", 0},
        // Four first bytes.
        {"(ab|cd|ef|gh)x", "efx", "a b aby cd e gx ghy f", 0},
        // A first byte that the end of the subject can follow.
        {"(Lq|L_)", "Lq", "L La Lb LL ", 'L'},
    };
    alignas(64) char buffer[256];
    for (const Case& c : cases) {
        RegexpPtr record = regexp_compile(c.pattern);
        ASSERT_NE(record, nullptr);
        std::string poison;
        while (poison.size() < sizeof buffer) poison += c.match;
        for (std::size_t length = 0; length <= 80; ++length) {
            std::string filler;
            while (filler.size() < length) filler += c.misses;
            filler.resize(length);
            for (std::size_t offset = 0; offset < 32; ++offset) {
                auto search_at = [&](const std::string& subject) {
                    std::memcpy(buffer, poison.data(), sizeof buffer);
                    std::memcpy(buffer + offset, subject.c_str(), subject.size() + 1);
                    const int found = regexp_execute(record.get(), buffer + offset);
                    return std::make_pair(found, found ? record->match_start[0] - (buffer + offset) : -1);
                };
                SCOPED_TRACE(std::string(c.pattern) + " length " + std::to_string(length) + " offset " +
                             std::to_string(offset));
                const bool at_end = length > 0 && filler.back() == c.before_end;
                const std::ptrdiff_t last = static_cast<std::ptrdiff_t>(length) - 1;
                EXPECT_EQ(search_at(filler), std::make_pair(at_end ? 1 : 0, at_end ? last : -1)) << filler;
                for (std::size_t at = 0; at + c.match.size() <= length; ++at) {
                    std::string subject = filler;
                    subject.replace(at, c.match.size(), c.match);
                    EXPECT_EQ(search_at(subject), std::make_pair(1, static_cast<std::ptrdiff_t>(at))) << subject;
                }
            }
        }
    }
}

// A repeat's run ends at the first byte its set does not hold, wherever it
// lies against the blocks the run scan reads, for sets of one to three
// ranges and one of more: members planted after the NUL are not taken, and
// a subject that ends at the last byte before an unreadable page is read
// without a fault.
TEST(Matcher, RepeatRunsEndAtTheirLastMemberAtEveryAlignment) {
    struct Case {
        const char* pattern;
        char member;
        char outsider;
    };
    const Case cases[] = {
        {"=([0-9]+)", '7', 'x'},
        {"=([0-9a-f]*)", 'b', 'g'},
        {"=([.0-9:]+)", ':', '/'},
        {"=([02468]+)", '6', '5'},
    };
    const GuardedPages pages;
    ASSERT_TRUE(pages.ready());
    char* const buffer = pages.readable();
    for (const Case& c : cases) {
        RegexpPtr record = regexp_compile(c.pattern);
        ASSERT_NE(record, nullptr);
        for (std::size_t run = 1; run <= 40; ++run) {
            for (bool at_end : {false, true}) {
                const std::string subject = "=" + std::string(run, c.member) + (at_end ? "" : std::string(1, c.outsider));
                // Offsets across a few aligned blocks, and those that end
                // the subject in the last bytes before the unreadable page.
                for (std::size_t offset : GuardedPages::edge_offsets(subject.size(), 48)) {
                    SCOPED_TRACE(std::string(c.pattern) + " run " + std::to_string(run) + " offset " +
                                 std::to_string(offset) + (at_end ? " at the end" : ""));
                    std::memset(buffer, c.member, GuardedPages::SIZE);
                    std::memcpy(buffer + offset, subject.c_str(), subject.size() + 1);
                    const char* text = buffer + offset;
                    ASSERT_EQ(regexp_execute(record.get(), text), 1);
                    EXPECT_EQ(record->match_start[1] - text, 1);
                    EXPECT_EQ(record->match_end[1] - text, static_cast<std::ptrdiff_t>(run) + 1);
                }
            }
        }
    }
}

// The bytes that can follow a first byte rule a start out at the subject's
// first position too, except where a "^" way begins differently there.
TEST(Matcher, FirstPositionStartsFollowTheWaysThere) {
    const std::tuple<const char*, const char*, int> cases[] = {
        {"(La|Sh)x", "LSLax", 2},
        {"(La|Sh)x", "Shx", 0},
        {"^Lx|La", "Lx La", 0},
        {"^Lx|La", "-Lx La", 4},
        {"(^S|L)a", "Sa", 0},
        {"(^S|L)a", "SSa La", 4},
    };
    for (const auto& [pattern, subject, at] : cases) {
        SCOPED_TRACE(std::string(pattern) + " on " + subject);
        RegexpPtr record = regexp_compile(pattern);
        ASSERT_NE(record, nullptr);
        const Outcome o = search(record.get(), subject);
        EXPECT_EQ(o.found, 1);
        EXPECT_EQ(o.start[0], at);
    }
}

TEST(Matcher, SearchesRunConcurrently) {
    RegexpPtr first = regexp_compile("(a|b)*c_");
    RegexpPtr second = regexp_compile("(x+)+y");
    const std::string subject_one = "c" + repeat("ab", 3000);
    const std::string subject_two = repeat("x", 2000) + "y";
    auto worker = [](regexp* record, const std::string* subject, int* results) {
        for (int i = 0; i < 50; ++i) *results += regexp_execute(record, subject->c_str());
    };
    int ones = 0;
    int twos = 0;
    std::thread a(worker, first.get(), &subject_one, &ones);
    std::thread b(worker, second.get(), &subject_two, &twos);
    a.join();
    b.join();
    EXPECT_EQ(ones, 0);
    EXPECT_EQ(twos, 50);
    EXPECT_EQ(second->match_start[1], subject_two.c_str());
    EXPECT_EQ(second->match_end[1], subject_two.c_str() + 2000);
}

}  // namespace
