// Passing over subjects that cannot match: over buffers of many subjects,
// the subjects that hold the positions regexp_first_candidate answers and
// begin as regexp_may_begin_with allows, each then searched on its own,
// must be exactly the subjects that match
// when every one is searched. The engine is told nothing of where subjects
// begin, so the same must hold for lines (ended by LF, a CR before it not
// part of the line, as the commands cut them) and for subjects ended by
// another byte. The patterns reach each way the engine finds a candidate (the must
// run, must_text, the bytes a match begins with, no aid at all), and the
// buffers hold the bytes that make subject ends tricky: CR before and away
// from an LF, NUL, empty subjects, a last one without its end.
#include "regexp/regexp.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

// How a buffer is cut into subjects: each ends at `end`, and with
// `crlf` a CR right before that end is not part of the subject.
struct Cutting {
    char end;
    bool crlf;
};

constexpr Cutting LINES{'\n', true};
constexpr Cutting FIELDS{'=', false};

// The subject starting at `at` as regexp_execute sees it, and where the
// next one starts.
std::string SubjectAt(const std::string& buffer, Cutting cutting, std::size_t at, std::size_t& next)
{
    const std::size_t stop = buffer.find(cutting.end, at);
    std::size_t end = stop == std::string::npos ? buffer.size() : stop;
    next = stop == std::string::npos ? buffer.size() : stop + 1;
    if (cutting.crlf && stop != std::string::npos && end > at && buffer[end - 1] == '\r') {
        --end;
    }
    return buffer.substr(at, end - at);
}

// The start of the subject that holds `at`.
std::size_t SubjectHolding(const std::string& buffer, Cutting cutting, std::size_t at)
{
    while (at > 0 && buffer[at - 1] != cutting.end) {
        --at;
    }
    return at;
}

// The starts of the subjects that match, searching every one.
std::vector<std::size_t> EverySubject(regexp* record, const std::string& buffer, Cutting cutting)
{
    std::vector<std::size_t> matching;
    for (std::size_t at = 0, next = 0; at < buffer.size(); at = next) {
        const std::string subject = SubjectAt(buffer, cutting, at, next);
        if (regexp_execute(record, subject.c_str()) == 1) {
            matching.push_back(at);
        }
    }
    return matching;
}

// The same, searching only the subjects that hold the candidates and
// begin with a byte that a match may begin with.
std::vector<std::size_t> CandidatesOnly(regexp* record, const std::string& buffer, Cutting cutting, int& searched)
{
    std::vector<std::size_t> matching;
    const char* begin = buffer.data();
    const char* end = begin + buffer.size();
    for (std::size_t from = 0; from < buffer.size();) {
        const char* candidate = regexp_first_candidate(record, begin + from, end);
        EXPECT_GE(candidate, begin + from);
        EXPECT_LE(candidate, end);
        if (candidate >= end) {
            break;
        }
        const std::size_t at = SubjectHolding(buffer, cutting, static_cast<std::size_t>(candidate - begin));
        EXPECT_GE(at, from);
        std::size_t next = 0;
        const std::string subject = SubjectAt(buffer, cutting, at, next);
        ++searched;
        if (regexp_may_begin_with(record, subject.c_str()[0]) == 1 && regexp_execute(record, subject.c_str()) == 1) {
            matching.push_back(at);
        }
        from = next;
    }
    return matching;
}

const char* const PATTERNS[] = {
    "Opacity=80",           // a literal: the must run
    "^(Color[0-9]+)=.*",    // a line's start, and a must run after it
    "^;",                   // a line's start only
    "^[ab]",                // a line's start, one of two bytes
    "[\t\t]*([wW][iI][dD]).*",  // a run of classes
    "a+b",                  // begins with a, requires b
    "(ab|cd)x",             // one of a few bytes anywhere
    "b*_",                  // may match the empty end of any line
    "x*",                   // matches every line
    "^_",                   // only the empty line
    "a\r",                  // a CR that only a lone CR, or a field, can give
    "\\=",                  // a byte that is no operator
    "(a|b)*c_",
    "^x*ab.cd",             // must_text and an anchor
    "[^a]",                 // any line with a byte other than a
    "^.*",                  // a line's start only, and any byte there
    "^(a|x*)",              // the same, through a choice
};

// Lines of a few bytes from an alphabet that the patterns care about.
std::string RandomBuffer(std::mt19937& random, int lines)
{
    static const char ALPHABET[] = {'a', 'b', 'c', 'd', 'x', ';', '\r', '\0', '=', 'O', 'C', '0', '8', '\t', 'w', 'I', 'D'};
    std::string buffer;
    for (int i = 0; i < lines; ++i) {
        const int length = static_cast<int>(random() % 7);
        for (int j = 0; j < length; ++j) {
            buffer += ALPHABET[random() % sizeof ALPHABET];
        }
        if (i + 1 < lines || random() % 2 == 0) {
            buffer += random() % 3 == 0 ? "\r\n" : "\n";
        }
    }
    return buffer;
}

TEST(Candidate, LeadsToEverySubjectThatMatchesWhereverSubjectsEnd)
{
    std::mt19937 random(20261222);
    for (const char* pattern : PATTERNS) {
        SCOPED_TRACE(pattern);
        const RegexpPtr record = regexp_compile(pattern);
        ASSERT_NE(record, nullptr);
        for (int round = 0; round < 300; ++round) {
            const std::string buffer = RandomBuffer(random, 1 + static_cast<int>(random() % 12));
            for (const Cutting cutting : {LINES, FIELDS}) {
                int searched = 0;
                ASSERT_EQ(CandidatesOnly(record.get(), buffer, cutting, searched),
                          EverySubject(record.get(), buffer, cutting))
                    << (cutting.end == '\n' ? "lines " : "fields ") << testing::PrintToString(buffer);
            }
        }
    }
}

// The point of it: on a file where few lines can match, few are searched.
TEST(Candidate, PassesOverLinesThatLackWhatEveryMatchNeeds)
{
    std::string buffer;
    for (int i = 0; i < 1000; ++i) {
        buffer += "Key" + std::to_string(i) + "=value\r\n";
    }
    buffer += "Opacity=80\r\n";
    const struct {
        const char* pattern;
        int searched;
    } cases[] = {{"Opacity=80", 1}, {"^Opa", 1}, {"^(O|Q)p", 1}, {"ty=8", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        const RegexpPtr record = regexp_compile(c.pattern);
        int searched = 0;
        EXPECT_EQ(CandidatesOnly(record.get(), buffer, LINES, searched), std::vector<std::size_t>{buffer.size() - 12});
        EXPECT_EQ(searched, c.searched);
    }
}

TEST(Candidate, ARecordThatCannotBeSearchedSkipsEverything)
{
    const std::string buffer = "a\nb\n";
    EXPECT_EQ(regexp_first_candidate(nullptr, buffer.data(), buffer.data() + buffer.size()), buffer.data() + buffer.size());
    EXPECT_EQ(regexp_may_begin_with(nullptr, 'a'), 0);
}

} // namespace
