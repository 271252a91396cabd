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

} // namespace
