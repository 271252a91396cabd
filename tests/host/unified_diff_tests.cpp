#include "host/unified_diff.h"
#include "tests/host/apply_diff.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace {

std::string Numbered(int from, int to, const char* end = "\n")
{
    std::string text;
    for (int i = from; i <= to; ++i) {
        text += "line " + std::to_string(i) + end;
    }
    return text;
}

struct DiffCase {
    const char* name;
    std::string before;
    std::string after;
    std::string hunks;  // what follows the --- and +++ lines
};

class UnifiedDiffTest : public ::testing::TestWithParam<DiffCase> {};

TEST_P(UnifiedDiffTest, PrintsTheHunksDiffPrints)
{
    const DiffCase& c = GetParam();
    const std::string diff = UnifiedDiff("f.txt", c.before, c.after);
    EXPECT_EQ(diff, "--- f.txt\n+++ f.txt\n" + c.hunks);
    const AppliedDiff applied = ApplyUnifiedDiff(c.before, diff);
    EXPECT_EQ(applied.error, "");
    EXPECT_EQ(applied.after, c.after);
}

INSTANTIATE_TEST_SUITE_P(
    Hunks, UnifiedDiffTest,
    ::testing::Values(
        DiffCase{"ThreeLinesOfContextEachSide", Numbered(1, 10), Numbered(1, 4) + "new 5\n" + Numbered(6, 10),
                 "@@ -2,7 +2,7 @@\n line 2\n line 3\n line 4\n-line 5\n+new 5\n line 6\n line 7\n line 8\n"},
        DiffCase{"FirstLineHasContextOnlyAfter", Numbered(1, 6), "new 1\n" + Numbered(2, 6),
                 "@@ -1,4 +1,4 @@\n-line 1\n+new 1\n line 2\n line 3\n line 4\n"},
        // Six unchanged lines between two changes: their contexts touch,
        // so one hunk; seven: two hunks.
        DiffCase{"ChangesSixApartShareAHunk", Numbered(1, 12), "x\n" + Numbered(2, 7) + "y\n" + Numbered(9, 12),
                 "@@ -1,11 +1,11 @@\n-line 1\n+x\n line 2\n line 3\n line 4\n line 5\n line 6\n line 7\n"
                 "-line 8\n+y\n line 9\n line 10\n line 11\n"},
        DiffCase{"ChangesSevenApartGetTwoHunks", Numbered(1, 13), "x\n" + Numbered(2, 8) + "y\n" + Numbered(10, 13),
                 "@@ -1,4 +1,4 @@\n-line 1\n+x\n line 2\n line 3\n line 4\n"
                 "@@ -6,7 +6,7 @@\n line 6\n line 7\n line 8\n-line 9\n+y\n line 10\n line 11\n line 12\n"},
        // A CR is part of its line, as it is written.
        DiffCase{"LineEndsGainingCRs", "a\nb\n", "a\r\nb\r\n", "@@ -1,2 +1,2 @@\n-a\n-b\n+a\r\n+b\r\n"},
        DiffCase{"NoNewlineAtTheEnd", "a\nb", "a\r\nb\r\n",
                 "@@ -1,2 +1,2 @@\n-a\n-b\n\\ No newline at end of file\n+a\r\n+b\r\n"},
        DiffCase{"AddedAfterALastLineWithoutLF", "a\nb", "a\nb\r\nc\r\n",
                 "@@ -1,2 +1,3 @@\n a\n-b\n\\ No newline at end of file\n+b\r\n+c\r\n"},
        DiffCase{"FromNothing", "", "hello\r\n", "@@ -0,0 +1,1 @@\n+hello\r\n"},
        DiffCase{"ToNothing", "a\nb\n", "", "@@ -1,2 +0,0 @@\n-a\n-b\n"},
        // An inserted line: the old side of the hunk counts no line of its
        // own, only the context around the place.
        DiffCase{"InsertedLine", Numbered(1, 8), Numbered(1, 4) + "new\n" + Numbered(5, 8),
                 "@@ -2,6 +2,7 @@\n line 2\n line 3\n line 4\n+new\n line 5\n line 6\n line 7\n"},
        DiffCase{"DeletedLine", Numbered(1, 3), "line 1\nline 3\n", "@@ -1,3 +1,2 @@\n line 1\n-line 2\n line 3\n"},
        DiffCase{"AppendedToTheEnd", Numbered(1, 5), Numbered(1, 6), "@@ -3,3 +3,4 @@\n line 3\n line 4\n line 5\n+line 6\n"}),
    [](const ::testing::TestParamInfo<DiffCase>& info) { return std::string(info.param.name); });

TEST(UnifiedDiff, EqualTextsGiveNothing)
{
    EXPECT_EQ(UnifiedDiff("f", "", ""), "");
    EXPECT_EQ(UnifiedDiff("f", "a\r\nb", "a\r\nb"), "");
}

// The number of lines a diff removes and adds.
std::size_t ChangedLines(const std::string& diff)
{
    std::size_t changed = 0;
    for (std::size_t pos = diff.find('\n') + 1; pos < diff.size(); pos = diff.find('\n', pos) + 1) {
        if ((diff[pos] == '-' || diff[pos] == '+') && diff.compare(pos, 4, "--- ") != 0 &&
            diff.compare(pos, 4, "+++ ") != 0) {
            ++changed;
        }
    }
    return changed;
}

std::vector<std::string> LinesOf(const std::string& text)
{
    std::vector<std::string> lines;
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t end = std::min(text.find('\n', pos), text.size() - 1) + 1;
        lines.push_back(text.substr(pos, end - pos));
        pos = end;
    }
    return lines;
}

// The longest common subsequence of lines, by the textbook table.
std::size_t CommonLines(const std::vector<std::string>& a, const std::vector<std::string>& b)
{
    std::vector<std::vector<std::size_t>> table(a.size() + 1, std::vector<std::size_t>(b.size() + 1, 0));
    for (std::size_t i = 1; i <= a.size(); ++i) {
        for (std::size_t j = 1; j <= b.size(); ++j) {
            table[i][j] = a[i - 1] == b[j - 1] ? table[i - 1][j - 1] + 1 : std::max(table[i - 1][j], table[i][j - 1]);
        }
    }
    return table[a.size()][b.size()];
}

// Random texts of few distinct lines, so that many alignments compete:
// the diff applies, and it changes no more lines than the shortest script.
TEST(UnifiedDiff, RandomEditsApplyAndAreShortest)
{
    std::mt19937 random(12345);
    const char* pieces[] = {"a\n", "b\n", "c\n", "a\r\n", "b"};
    for (int round = 0; round < 2000; ++round) {
        auto text = [&] {
            std::string t;
            const int count = static_cast<int>(random() % 25);
            for (int i = 0; i < count; ++i) {
                t += pieces[random() % 4];
            }
            if (random() % 4 == 0) {
                t += pieces[4];
            }
            return t;
        };
        const std::string before = text();
        const std::string after = text();
        const std::string diff = UnifiedDiff("f", before, after);
        SCOPED_TRACE("before '" + before + "' after '" + after + "'");
        if (before == after) {
            EXPECT_EQ(diff, "");
            continue;
        }
        const AppliedDiff applied = ApplyUnifiedDiff(before, diff);
        ASSERT_EQ(applied.error, "") << diff;
        ASSERT_EQ(applied.after, after) << diff;
        const std::vector<std::string> a = LinesOf(before);
        const std::vector<std::string> b = LinesOf(after);
        EXPECT_EQ(ChangedLines(diff), a.size() + b.size() - 2 * CommonLines(a, b)) << diff;
    }
}

// Two changes in a file of 300000 lines: the hunks stay small.
TEST(UnifiedDiff, FewChangesInALargeFile)
{
    const std::string before = Numbered(1, 300000);
    std::string after = before;
    after.replace(after.find("line 1000\n"), 10, "changed\n");
    after.replace(after.find("line 250000\n"), 12, "");
    const std::string diff = UnifiedDiff("big", before, after);
    const AppliedDiff applied = ApplyUnifiedDiff(before, diff);
    EXPECT_EQ(applied.error, "");
    EXPECT_EQ(applied.after, after);
    EXPECT_EQ(applied.hunks, 2);
    EXPECT_EQ(ChangedLines(diff), 3u);
}

// Every other line of a long stretch changed: beyond the bound of the
// search, the stretch is one hunk, removed lines first, and still exact.
TEST(UnifiedDiff, BeyondTheBoundOneHunkRemovesAndAdds)
{
    std::string before;
    std::string after;
    for (int i = 0; i < 20000; ++i) {
        before += "line " + std::to_string(i) + "\n";
        after += (i % 2 == 0 ? "line " : "LINE ") + std::to_string(i) + "\n";
    }
    const std::string diff = UnifiedDiff("big", before, after);
    const AppliedDiff applied = ApplyUnifiedDiff(before, diff);
    EXPECT_EQ(applied.error, "");
    EXPECT_EQ(applied.after, after);
    EXPECT_EQ(applied.hunks, 1);
    // The first line is the same on both sides, and so the hunk's context;
    // the lines between are all removed, then all added.
    const std::string head = "--- big\n+++ big\n@@ -1,20000 +1,20000 @@\n line 0\n-line 1\n-line 2\n";
    EXPECT_EQ(diff.substr(0, head.size()), head);
    EXPECT_EQ(ChangedLines(diff), 2u * 19999u);
}

} // namespace
