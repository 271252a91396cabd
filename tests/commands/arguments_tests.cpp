#include "commands/arguments.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

struct Cut {
    bool escapes;
    std::string token;
    std::string rest;
};

struct TokenCase {
    std::string source;
    std::vector<Cut> cuts;
};

void PrintTo(const TokenCase& tokenCase, std::ostream* out)
{
    *out << "'" << tokenCase.source << "'";
}

class NextTokenTest : public ::testing::TestWithParam<TokenCase> {};

TEST_P(NextTokenTest, CutsTokensAndLeavesTheRest)
{
    std::string source = GetParam().source;
    std::string token = "stale";
    for (std::size_t i = 0; i < GetParam().cuts.size(); ++i) {
        const Cut& cut = GetParam().cuts[i];
        NextToken(source, token, cut.escapes);
        EXPECT_EQ(token, cut.token) << "cut " << i;
        EXPECT_EQ(source, cut.rest) << "cut " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Tokens, NextTokenTest,
    ::testing::Values(
        // A quoted file name keeps its blanks and backslashes; the pair of
        // backslash and "@" does not close a quoted token.
        TokenCase{"@C:\\My Files\\list.txt@ @a b\\@c@ rest of it",
                  {{false, "C:\\My Files\\list.txt", " @a b\\@c@ rest of it"},
                   {true, "a b@c", " rest of it"},
                   {true, "rest", "of it"},
                   {true, "of", "it"},
                   {true, "it", ""},
                   {true, "", ""}}},
        TokenCase{"@a b@ c", {{true, "a b", " c"}, {true, "c", ""}}},
        TokenCase{"@ab@cd", {{true, "ab", "cd"}, {true, "cd", ""}}},
        TokenCase{"@@ x", {{true, "", " x"}}},
        TokenCase{"ab@cd ef", {{true, "ab@cd", "ef"}}},
        TokenCase{"@a b", {{true, "a b", ""}}},
        TokenCase{"    ", {{true, "", ""}}},
        TokenCase{"@", {{true, "", ""}}},
        TokenCase{"\tab cd", {{true, "\tab", "cd"}}},
        TokenCase{"a\tb", {{true, "a\tb", ""}}},
        TokenCase{"@  x@", {{true, "  x", ""}}},
        TokenCase{"a\\#b \\^\\~ \\@x \\=x\\=", {{true, "a$b", "\\^\\~ \\@x \\=x\\="},
                                             {true, "!;", "\\@x \\=x\\="},
                                             {true, "@x", "\\=x\\="},
                                             {true, "\"x\"", ""}}},
        // A backslash before a blank begins no pair: the blank still ends
        // the token. A lone backslash followed by a pair starts a new step.
        TokenCase{"a\\ b", {{true, "a\\", "b"}}},
        TokenCase{"\\\\#", {{true, "\\$", ""}}},
        TokenCase{"ab\\", {{true, "ab\\", ""}}},
        // Without escapes a backslash is ordinary, so "\@" cannot quote.
        TokenCase{"\\@a\\#b c", {{false, "\\@a\\#b", "c"}}},
        TokenCase{"@a\\#b@", {{false, "a\\#b", ""}}}));

TEST(NextTokenLength, LongArgumentsAreCutWhole)
{
    const std::string longText(100000, 'x');
    std::string source = "@" + longText + "@ " + longText;
    std::string token;
    NextToken(source, token, true);
    EXPECT_EQ(token, longText);
    NextToken(source, token, true);
    EXPECT_EQ(token, longText);
    EXPECT_TRUE(source.empty());
}

// The marks of a token, one character per byte: "^" where an escape pair
// produced the byte, "." where the byte was taken as typed.
std::string MarksOf(const EscapeMarks& marks)
{
    std::string shown;
    for (const bool fromEscape : marks) {
        shown += fromEscape ? '^' : '.';
    }
    return shown;
}

struct MarkCase {
    const char* name;
    std::string source;
    bool escapes;
    std::string token;
    std::string marks;
};

class EscapeMarksTest : public ::testing::TestWithParam<MarkCase> {};

TEST_P(EscapeMarksTest, MarkExactlyTheBytesPairsProduced)
{
    std::string source = GetParam().source;
    std::string token;
    EscapeMarks marks{true, true, true, true, true, true, true, true, true, true, true, true};
    NextToken(source, token, GetParam().escapes, &marks);
    EXPECT_EQ(token, GetParam().token);
    EXPECT_EQ(MarksOf(marks), GetParam().marks);
}

INSTANTIATE_TEST_SUITE_P(
    Marks, EscapeMarksTest,
    ::testing::Values(
        MarkCase{"EveryPairOnce", "a\\#b\\=\\@\\^\\~ rest", true, "a$b\"@!;", ".^.^^^^"},
        // A backslash that begins no pair is taken as typed, and so is the
        // byte after it.
        MarkCase{"NoPair", "\\x\\\\#", true, "\\x\\$", "...^"},
        MarkCase{"LoneTrailingBackslash", "ab\\", true, "ab\\", "..."},
        // The pair of backslash and "@" does not close a quoted token.
        MarkCase{"QuotedAt", "@a \\@ b@ c", true, "a @ b", "..^.."},
        MarkCase{"EscapesOff", "a\\#b", false, "a\\#b", "...."},
        // Earlier marks are dropped even when the token is empty.
        MarkCase{"EmptyToken", "   ", true, "", ""}),
    [](const ::testing::TestParamInfo<MarkCase>& info) { return std::string(info.param.name); });

// Each token kept as it was cut, with its marks; what is returned is the
// same with or without a record.
TEST(TokenCutter, RecordsEachTokenAsCut)
{
    const char* args = "f\\#.txt @\\#x y@";
    std::vector<CutToken> record;
    TokenCutter recorded(args, &record);
    TokenCutter plain(args);
    for (const bool escapes : {false, true, true}) {
        EXPECT_EQ(recorded.Next(escapes), plain.Next(escapes));
    }
    ASSERT_EQ(record.size(), 3u);
    EXPECT_EQ(record[0].text, "f\\#.txt");
    EXPECT_EQ(MarksOf(record[0].fromEscape), ".......");
    EXPECT_EQ(record[1].text, "$x y");
    EXPECT_EQ(MarksOf(record[1].fromEscape), "^...");
    EXPECT_EQ(record[2].text, "");
}

} // namespace
