// Skipping lines that cannot match: over buffers of many lines, the lines
// that regexp_skip_lines stops at, each then searched on its own, must be
// exactly the lines that match when every line is searched. The patterns
// reach each way the skipping decides (a required run, must_text, the
// bytes a match begins with at a line's start or anywhere, no aid at all),
// and the buffers hold the bytes that make line ends tricky: CR before and
// away from an LF, NUL, empty lines, a last line without an LF.
#include "regexp/regexp.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

// The line starting at `at` as regexp_execute sees it, and where the next
// line starts.
std::string LineAt(const std::string& buffer, std::size_t at, std::size_t& next)
{
    const std::size_t lf = buffer.find('\n', at);
    std::size_t end = lf == std::string::npos ? buffer.size() : lf;
    next = lf == std::string::npos ? buffer.size() : lf + 1;
    if (lf != std::string::npos && end > at && buffer[end - 1] == '\r') {
        --end;
    }
    return buffer.substr(at, end - at);
}

// The starts of the lines that match, searching every line.
std::vector<std::size_t> EveryLine(regexp* record, const std::string& buffer)
{
    std::vector<std::size_t> matching;
    for (std::size_t at = 0, next = 0; at < buffer.size(); at = next) {
        const std::string line = LineAt(buffer, at, next);
        if (regexp_execute(record, line.c_str()) == 1) {
            matching.push_back(at);
        }
    }
    return matching;
}

// The same, searching only the lines the skipping stops at.
std::vector<std::size_t> SkippedTo(regexp* record, const std::string& buffer, int& searched)
{
    std::vector<std::size_t> matching;
    const char* begin = buffer.data();
    const char* end = begin + buffer.size();
    for (const char* from = begin; from < end;) {
        const char* line = regexp_skip_lines(record, from, end);
        EXPECT_GE(line, from);
        EXPECT_LE(line, end);
        if (line >= end) {
            break;
        }
        EXPECT_TRUE(line == begin || line[-1] == '\n') << "not a line start";
        std::size_t next = 0;
        const std::string text = LineAt(buffer, static_cast<std::size_t>(line - begin), next);
        ++searched;
        if (regexp_execute(record, text.c_str()) == 1) {
            matching.push_back(static_cast<std::size_t>(line - begin));
        }
        from = begin + next;
    }
    return matching;
}

const char* const PATTERNS[] = {
    "Opacity=80",           // a literal: the required run
    "^(Color[0-9]+)=.*",    // a line's start, and a required run after it
    "^;",                   // a line's start only
    "^[ab]",                // a line's start, one of two bytes
    "[\t\t]*([wW][iI][dD]).*",  // a run of classes
    "a+b",                  // begins with a, requires b
    "(ab|cd)x",             // one of a few bytes anywhere
    "b*_",                  // may match the empty end of any line
    "x*",                   // matches every line
    "^_",                   // only the empty line
    "a\r",                  // a CR that only a lone CR can give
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

TEST(LineSkip, StopsAtEveryLineThatMatchesAndOnlyPassesOverLinesThatCannot)
{
    std::mt19937 random(20261222);
    for (const char* pattern : PATTERNS) {
        SCOPED_TRACE(pattern);
        const RegexpPtr record = regexp_compile(pattern);
        ASSERT_NE(record, nullptr);
        for (int round = 0; round < 300; ++round) {
            const std::string buffer = RandomBuffer(random, 1 + static_cast<int>(random() % 12));
            int searched = 0;
            ASSERT_EQ(SkippedTo(record.get(), buffer, searched), EveryLine(record.get(), buffer))
                << testing::PrintToString(buffer);
        }
    }
}

// The point of it: on a file where few lines can match, few are searched.
TEST(LineSkip, PassesOverLinesThatLackWhatEveryMatchNeeds)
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
        EXPECT_EQ(SkippedTo(record.get(), buffer, searched), std::vector<std::size_t>{buffer.size() - 12});
        EXPECT_EQ(searched, c.searched);
    }
}

TEST(LineSkip, ARecordThatCannotBeSearchedSkipsEverything)
{
    const std::string buffer = "a\nb\n";
    EXPECT_EQ(regexp_skip_lines(nullptr, buffer.data(), buffer.data() + buffer.size()), buffer.data() + buffer.size());
}

} // namespace
