// Two things the frame does before it searches: in no-escape mode it makes
// the search text match only itself, and it maps the engine's candidate
// positions to the lines that hold them.
#include "commands/frame.h"
#include "commands/line_file.h"
#include "regexp/regexp.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

// A text of bytes 1 to 255 in which the dialect's special characters and
// their neighbours in a pattern ("-", "]", "&", "$") are common.
std::string RandomText(std::mt19937& random)
{
    static const char FAVOURED[] = "^_.[()|?+*\\]-&$ aZ9";
    std::string text(1 + random() % 12, 'x');
    for (char& c : text) {
        c = random() % 2 == 0 ? FAVOURED[random() % (sizeof FAVOURED - 1)]
                              : static_cast<char>(1 + random() % 255);
    }
    return text;
}

// Escaped and compiled, a text matches itself wherever it lies, as a
// whole, and nothing that differs from it in one byte or lacks one.
TEST(EscapeForLiteral, TheEscapedTextMatchesExactlyTheText)
{
    std::mt19937 random(20261225);
    for (int round = 0; round < 3000; ++round) {
        const std::string text = RandomText(random);
        SCOPED_TRACE(testing::PrintToString(text));
        const RegexpPtr record = regexp_compile(EscapeForLiteral(text).c_str());
        ASSERT_NE(record, nullptr);
        const std::string line = "<" + text + ">";
        ASSERT_EQ(regexp_execute(record.get(), line.c_str()), 1);
        EXPECT_EQ(record->match_start[0], line.c_str() + 1);
        EXPECT_EQ(record->match_end[0], line.c_str() + 1 + text.size());
        for (std::size_t i = 0; i < text.size(); ++i) {
            std::string changed = text;
            changed[i] = static_cast<char>(changed[i] == 'x' ? 'y' : 'x');
            std::string shorter = text;
            shorter.erase(i, 1);
            EXPECT_EQ(regexp_execute(record.get(), changed.c_str()), 0) << testing::PrintToString(changed);
            EXPECT_EQ(regexp_execute(record.get(), shorter.c_str()), 0) << testing::PrintToString(shorter);
        }
    }
}

TEST(LineHolding, IsTheStartOfTheLineThatHoldsThePosition)
{
    std::string text = "ab\r\n\ncd\nef";
    char* begin = &text[0];
    const LineBlock block{begin, begin + text.size()};
    const struct {
        std::size_t from;
        std::size_t at;
        std::size_t line;
    } cases[] = {
        {0, 0, 0},             // the first byte of the first line
        {0, 1, 0},             // inside it
        {0, 2, 0},             // its CR
        {0, 3, 0},             // its LF ends it
        {0, 4, 4},             // an empty line is its LF
        {0, 6, 5},
        {5, 7, 5},             // from a later line on
        {8, 9, 8},             // a last line without an LF
        {8, 10, 10},           // the block's end stays the end
        {0, 10, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " " + std::to_string(c.at));
        EXPECT_EQ(LineHolding(block, begin + c.from, begin + c.at) - begin, static_cast<std::ptrdiff_t>(c.line));
    }
}

// Lines long and short, so that the start lies in the same sixteen bytes
// as the position, several such stretches back, or before them at the
// block's first bytes; each line's start is known from how it was built.
TEST(LineHolding, FindsTheStartAcrossLongLinesAndNearTheBlocksStart)
{
    std::mt19937 random(7);
    std::string text;
    std::vector<std::size_t> startOf;  // per byte of text: its line's start
    for (int i = 0; i < 200; ++i) {
        const std::size_t start = text.size();
        std::string line(random() % 4 == 0 ? random() % 60 : random() % 8, 'a');
        for (char& c : line) {
            c = static_cast<char>(random() % 8 == 0 ? '\r' : 'a' + random() % 26);
        }
        text += line + '\n';
        startOf.resize(text.size(), start);
    }
    char* begin = &text[0];
    const LineBlock block{begin, begin + text.size()};
    for (std::size_t from = 0; from < text.size(); from = text.find('\n', from) + 1) {
        for (std::size_t at = from; at < text.size() && at < from + 200; ++at) {
            ASSERT_EQ(LineHolding(block, begin + from, begin + at) - begin, static_cast<std::ptrdiff_t>(startOf[at]))
                << "from " << from << " at " << at;
        }
    }
}

} // namespace
