// The must run of byte classes: which run a search of one subject looks
// for, and that looking for it rejects only subjects that cannot match.
#include "regexp_test_support.h"

#include "regexp/analysis.h"
#include "regexp/program.h"

#include <cstring>
#include <random>

namespace {

using regexp_internal::Needle;
using regexp_internal::Program;
using regexp_internal::RecordState;

regexp_internal::SearchAids& aids_of(regexp* record) { return RecordState::of(*record).decoded().aids; }

// The must run that a search of one subject looks for; empty when none.
Needle must_run_of(regexp* record) {
    const regexp_internal::SearchAids& aids = aids_of(record);
    return aids.must_run_per_subject ? aids.must_run : Needle{};
}

// The needle as a pattern-like text: a byte as itself, a class of every
// byte as ".", any other class as its members in brackets, runs as ranges.
std::string render(const Needle& needle, const Program& program) {
    std::string out;
    for (std::size_t i = 0; i < needle.length(); ++i) {
        if (needle.classes[i] < 0) {
            out += static_cast<char>(needle.text[i]);
            continue;
        }
        const std::uint8_t* members = program.tables.data() + 256 * static_cast<std::size_t>(needle.classes[i]);
        if (std::count(members + 1, members + 256, 1) == 255) {
            out += '.';
            continue;
        }
        out += '[';
        for (int b = 1; b < 256; ++b) {
            if (!members[b]) continue;
            int e = b;
            while (e < 255 && members[e + 1]) ++e;
            out += static_cast<char>(b);
            if (e - b >= 2) out += '-';
            if (e > b) out += static_cast<char>(e);
            b = e;
        }
        out += ']';
    }
    return out;
}

TEST(MustRun, FollowsTheForcedPath) {
    const std::pair<const char*, const char*> cases[] = {
        // The shape the Save-variable command builds, and names with digits
        // and underscores, whose classes of one byte become plain bytes.
        {"[\t\t]*([tT][hH][eE][mM][eE][lL][aA][sS][tT][kK][eE][yY]).*", "[Tt][Hh][Ee][Mm][Ee][Ll][Aa][Ss][Tt][Kk][Ee][Yy]"},
        {"[\t\t]*([kK][eE][yY][11][__][xX]).*", "[Kk][Ee][Yy]1_[Xx]"},
        // Group marks consume nothing: a run goes on across them.
        {"x*[aA]([bB][cC])[dD]", "[Aa][Bb][Cc][Dd]"},
        {"x*([aA])([bB]).c", "[Aa][Bb].c"},
        // A "+" is a run of its own class and ends any other run.
        {"x*[aA]+[bB][cC]+", "[Bb]"},
        {"x*[aA][bB]+[cC]", "[Bb]"},
        {"[a-z]+=[0-9]+", "="},
        // What "?", "*" or a choice may skip is no must.
        {"x*([aA][bB])?[cC]", "[Cc]"},
        {"x*([aA][bB])*[cC]", "[Cc]"},
        {"x*([aA][bB]|[cC][dD])[zZ]", "[Zz]"},
        {"[aA][bB]|[cC][dD]", ""},
        {"x*([aA][bB])?", ""},
        // No position narrow enough to scan for.
        {"x*[a-z][0-9]", ""},
        // The start-position scan looks for the rarest key already, unless
        // that key is a common one, and a literal inside must_text is found
        // by the must_text prefilter.
        {"KEY.*", ""},
        {"[kK][eE][yY].*", "[Kk][Ee][Yy]"},
        {"x*abc", ""},
        // One byte that nearly every line holds would reject next to no
        // subject for the scan it costs; a rarer one stays.
        {"(Label|Shortcut) +[0-9]", ""},
        {"x*([aA][bB]|[cC][dD])[eE]", ""},
        {"x*([aA][bB]|[cC][dD])[=:]", "[:=]"},
    };
    for (const auto& [pattern, expected] : cases) {
        SCOPED_TRACE(pattern);
        RegexpPtr record = regexp_compile(pattern);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(render(must_run_of(record.get()), RecordState::of(*record).decoded().program), expected);
    }
}

TEST(MustRun, RejectsOnlySubjectsThatCannotMatch) {
    struct Case {
        const char* pattern;
        std::string subject;
        int start;  // of the match, -1: none
        int end;
    };
    const char* const save = "[\t\t]*([tT][hH][eE][mM][eE][lL][aA][sS][tT][kK][eE][yY]).*";
    const Case cases[] = {
        {save, "\t\tThemeLastKey 7", 0, 16},
        {save, "; THEMElastKEY=1", 2, 16},
        {save, "ThemeLast Key 7", -1, -1},
        {save, "ThemeLastKe", -1, -1},
        {save, "Key1_5=\"ThemeLastKeyThemeLastKe", 8, 31},
        {"x*[kK]ey", "KEY", -1, -1},
        {"x*[kK]ey", "kEy key", 4, 7},
        {"x*[aA][bB]+[cC]", "xAbbC", 0, 5},
        {"x*([aA][bB])?[cC]", "c", 0, 1},
        {"x*([aA][bB]|[cC][dD])[eE]", "..CDE", 2, 5},
        {"x*[aA]([bB][cC])[dD]", "abcd", 0, 4},
        {"x*[aA]([bB][cC])[dD]", "ab cd", -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " on " + c.subject);
        RegexpPtr record = regexp_compile(c.pattern);
        ASSERT_NE(record, nullptr);
        const Outcome o = search(record.get(), c.subject);
        EXPECT_EQ(o.found, c.start >= 0);
        EXPECT_EQ(o.start[0], c.start);
        EXPECT_EQ(o.end[0], c.end);
    }
}

// A subject the needle rejects leaves the tables as a search without the
// needle leaves them: cleared once the hints let an attempt run, kept when
// the start character rules out every one.
TEST(MustRun, RejectionLeavesTheTablesAsTheAttemptsWould) {
    struct Step {
        std::string subject;
        bool keeps;  // the tables of the match before
    };
    const std::pair<const char*, std::vector<Step>> cases[] = {
        // No start character: every position is attempted.
        {"[\t\t]*([tT][hH][eE][mM][eE])", {{"no name", false}}},
        // Start character 'a': only a subject with an 'a' is attempted.
        {"a[xX][yY]", {{"bbb xy", true}, {"a-xy", false}}},
    };
    for (const auto& [pattern, steps] : cases) {
        RegexpPtr record = regexp_compile(pattern);
        ASSERT_NE(record, nullptr);
        ASSERT_FALSE(must_run_of(record.get()).empty()) << pattern;
        for (const Step& step : steps) {
            SCOPED_TRACE(std::string(pattern) + " on " + step.subject);
            const std::string hit = "\tTHEME axY";
            ASSERT_EQ(regexp_execute(record.get(), hit.c_str()), 1);
            const char* before = record->match_start[0];
            EXPECT_EQ(regexp_execute(record.get(), step.subject.c_str()), 0);
            EXPECT_EQ(record->match_start[0], step.keeps ? before : nullptr);
        }
    }
}

// The needle at every place of subjects of every length up to well past a
// block of the vector scan, among near misses; the match is where it was put.
TEST(MustRun, FoundAtEveryPlaceOfEveryLength) {
    RegexpPtr record = regexp_compile("[\t\t]*([tT][hH][eE][mM][eE][lL][aA][sS][tT][kK][eE][yY]).*");
    ASSERT_NE(record, nullptr);
    const std::string name = "tHEMElASTkEY";
    const std::string misses = "themelastkeKey_kXy hemelastkey";
    for (std::size_t length = 0; length <= 70; ++length) {
        std::string filler;
        while (filler.size() < length) filler += misses;
        filler.resize(length);
        SCOPED_TRACE("length " + std::to_string(length));
        EXPECT_EQ(search(record.get(), filler).found, 0);
        for (std::size_t at = 0; at + name.size() <= length; ++at) {
            std::string subject = filler;
            subject.replace(at, name.size(), name);
            const Outcome o = search(record.get(), subject);
            ASSERT_EQ(o.found, 1) << "at " << at;
            EXPECT_EQ(o.start[1], static_cast<int>(at));
            EXPECT_EQ(o.end[0], static_cast<int>(length));
        }
    }
}

// A needle whose rarest key is a common byte is scanned for in blocks that
// stop at the NUL: it is found at every place of subjects at every offset
// of a block, with its bytes planted after the NUL, and subjects that begin
// right after an unreadable page or end right before one are read without
// a fault.
TEST(MustRun, CommonKeysFoundAtEveryPlaceNearBlocksAndPages) {
    struct Case {
        const char* pattern;
        std::string match;
        std::string misses;
    };
    const Case cases[] = {
        {"colo", "colo", "col cool oloc clo c"},
        {"colou?r", "colour", "colon cool colo u r"},
        {"[kK][eE][yY].*", "kEy", "kex eY ky K y"},
        // Keys eleven places apart: the bytes before a block lie in another.
        {"jetaoinsrhlq", "jetaoinsrhlq", "jetaoinsrhlx etaoinsrhlq j q"},
    };
    const GuardedPages pages;
    ASSERT_TRUE(pages.ready());
    char* const readable = pages.readable();
    for (const Case& c : cases) {
        RegexpPtr record = regexp_compile(c.pattern);
        ASSERT_NE(record, nullptr);
        std::string poison;
        while (poison.size() < GuardedPages::SIZE) poison += c.match;
        std::memcpy(readable, poison.data(), GuardedPages::SIZE);
        for (std::size_t length = 0; length <= 48; ++length) {
            std::string filler;
            while (filler.size() < length) filler += c.misses;
            filler.resize(length);
            for (std::size_t at = 0; at <= length; ++at) {
                // The last round is the filler alone.
                const bool planted = at + c.match.size() <= length;
                if (!planted && at < length) continue;
                std::string subject = filler;
                if (planted) subject.replace(at, c.match.size(), c.match);
                for (std::size_t offset : GuardedPages::edge_offsets(subject.size(), 32)) {
                    SCOPED_TRACE(std::string(c.pattern) + " on \"" + subject + "\" at offset " + std::to_string(offset));
                    char* text = readable + offset;
                    std::memcpy(text, subject.c_str(), subject.size() + 1);
                    const int found = regexp_execute(record.get(), text);
                    EXPECT_EQ(found, planted ? 1 : 0);
                    if (found == 1 && planted) {
                        EXPECT_EQ(record->match_start[0] - text, static_cast<std::ptrdiff_t>(at));
                    }
                    std::memcpy(text, poison.data() + offset, subject.size() + 1);
                }
            }
        }
    }
}

// Patterns of runs of classes, groups and operators over a few letters in
// both cases, on random subjects: a record searched with the needle answers
// and leaves its tables exactly as one searched without it.
std::string random_run_pattern(std::mt19937& rng) {
    const char* const pieces[] = {"[aA]", "[bB]", "[cC]", "[aA][bB]", "[11]", "a", "b", "B", ".", "[a-c]", "[^a]"};
    const char* const ops[] = {"", "", "", "*", "+", "?"};
    std::string pattern = rng() % 2 ? "x*" : "";
    const int count = 1 + static_cast<int>(rng() % 5);
    int open = 0;
    for (int i = 0; i < count; ++i) {
        if (open < 2 && rng() % 4 == 0) {
            pattern += '(';
            ++open;
        }
        const std::string piece = pieces[rng() % 11];
        pattern += piece;
        if (piece.size() == 1 || piece.size() == 4 || piece == "[a-c]" || piece == "[^a]") pattern += ops[rng() % 6];
        if (open > 0 && rng() % 3 == 0) {
            pattern += ')';
            --open;
            pattern += ops[rng() % 6];
        }
        if (rng() % 8 == 0) pattern += '|';
    }
    while (open-- > 0) pattern += ')';
    return pattern;
}

TEST(MustRun, SameAnswersAndTablesAsWithoutIt) {
    std::mt19937 rng(1215);
    int with_needle = 0;
    for (int round = 0; round < 3000; ++round) {
        const std::string pattern = random_run_pattern(rng);
        RegexpPtr record = regexp_compile(pattern.c_str());
        RegexpPtr reference = regexp_compile(pattern.c_str());
        if (record == nullptr) continue;  // e.g. "*" on something that can be empty
        ASSERT_NE(reference, nullptr);
        if (must_run_of(record.get()).empty()) continue;
        ++with_needle;
        aids_of(reference.get()).must_run_per_subject = false;
        std::vector<std::string> subjects(6);
        for (std::string& subject : subjects) {
            const int length = static_cast<int>(rng() % 40);
            for (int i = 0; i < length; ++i) subject += "aAbBcC1x "[rng() % 9];
        }
        for (const std::string& subject : subjects) {
            SCOPED_TRACE(pattern + " on " + subject);
            EXPECT_EQ(search(record.get(), subject), search(reference.get(), subject));
        }
    }
    EXPECT_GT(with_needle, 1000);
}

}  // namespace
