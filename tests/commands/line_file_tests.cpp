// The file layer: the bytes a rewrite keeps, the line ends it writes, and
// lines of any length.
#include "commands/commands.h"
#include "commands/frame.h"
#include "commands/line_file.h"
#include "tests/commands/commands_test_support.h"

#include <fstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct Layout {
    const char* name;
    std::string before;
    std::string after;
};

class LineEnds : public CommandTest, public ::testing::WithParamInterface<Layout> {};

// Lines that no search matches go through in bulk, lines that are matched
// and kept are cut out one by one: both ways give every line a CR LF and
// keep every other byte.
TEST_P(LineEnds, EveryLineIsWrittenBackWithCrLf)
{
    WriteFile("f.txt", GetParam().before);
    DeleteLines("f.txt zzz", Scope::EveryMatch, settings, dialogs);
    EXPECT_EQ(ReadFile("f.txt"), GetParam().after) << "passed through";

    WriteFile("f.txt", GetParam().before);
    Prepare({true, false, false}, std::vector<Answer>(10, Answer::NO));
    DeleteLines("f.txt", Scope::EveryMatch, settings, dialogs);
    EXPECT_EQ(ReadFile("f.txt"), GetParam().after) << "matched and kept";
}

using namespace std::string_literals;

INSTANTIATE_TEST_SUITE_P(
    Layouts, LineEnds,
    ::testing::Values(Layout{"Empty", "", ""}, Layout{"LastLineWithoutLineEnd", "a\nb", "a\r\nb\r\n"},
                      Layout{"CrLfStays", "a\r\nb\r\n", "a\r\nb\r\n"}, Layout{"EmptyLines", "\n\n", "\r\n\r\n"},
                      Layout{"LoneCrIsAByte", "a\rb\n", "a\rb\r\n"},
                      Layout{"OnlyTheCrBeforeLfEndsTheLine", "a\r\r\nb", "a\r\r\nb\r\n"},
                      Layout{"CrAtTheEndOfTheFileIsAByte", "end\r", "end\r\r\n"},
                      Layout{"NulAndCtrlZStay", "x\0y\x1a\nz\x1a"s, "x\0y\x1a\r\nz\x1a\r\n"s}),
    [](const ::testing::TestParamInfo<Layout>& info) { return std::string(info.param.name); });

TEST_F(CommandTest, TheMatcherAndThePromptSeeALineUpToItsFirstNul)
{
    WriteFile("f.txt", "ab\0cd\nab\n"s);
    DeleteLines("f.txt cd", Scope::EveryMatch, settings, dialogs);
    EXPECT_EQ(ReadFile("f.txt"), "ab\0cd\r\nab\r\n"s);
    Prepare({true, false, false}, {Answer::YES});
    DeleteLines("f.txt ab", Scope::FirstMatch, settings, dialogs);
    EXPECT_EQ(ReadFile("f.txt"), "ab\r\n");
    EXPECT_EQ(TakeBoxes().prompts,
              std::vector<std::string>{"Do you really want to delete\n\nab\n\n in the file\n\nf.txt"});
}

// Lines longer than any buffer of the reader, across its chunk borders, are
// kept whole around a replaced line and in a replaced line.
TEST_F(CommandTest, LinesOfAnyLengthSurvive)
{
    const std::string longLine(3 * 1024 * 1024 + 17, 'x');
    WriteFile("f.txt", longLine + "\nkey=1\n" + longLine + "y" + "\r\n" + longLine);
    ReplaceLines("f.txt ^key= key=2", Scope::FirstMatch, settings, dialogs);
    EXPECT_EQ(ReadFile("f.txt"), longLine + "\r\nkey=2\r\n" + longLine + "y\r\n" + longLine + "\r\n");

    ReplaceLines("f.txt ^x*y_ &&", Scope::FirstMatch, settings, dialogs);
    EXPECT_EQ(ReadFile("f.txt"), longLine + "\r\nkey=2\r\n" + longLine + "y" + longLine + "y\r\n" + longLine + "\r\n");
    EXPECT_TRUE(TakeBoxes().warnings.empty());
}

// A run holds a long line once: in a child held to the address space it
// already uses plus a quarter more than the line, the line still goes
// through.
TEST_F(CommandTest, AVeryLongLineCostsAboutItsOwnSize)
{
    constexpr off_t LINE = off_t{256} << 20;
    {
        std::ofstream create("f.txt", std::ios::binary);
    }
    ASSERT_EQ(truncate("f.txt", LINE), 0);
    const pid_t child = fork();
    if (child == 0) {
        unsigned long pages = 0;
        std::ifstream("/proc/self/statm") >> pages;
        const rlim_t used = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
        const rlimit limit{used + LINE + LINE / 4, RLIM_INFINITY};
        setrlimit(RLIMIT_AS, &limit);
        DeleteLines("f.txt zzz", Scope::EveryMatch, settings, dialogs);
        struct stat written {};
        const bool whole = stat("f.txt", &written) == 0 && written.st_size == LINE + 2;
        _exit(whole && dialogs.boxes.warnings.empty() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the line did not fit";
}

// A UTF-16 file is validated before its first block and decoded again
// block by block: one that another program damaged in between is refused at
// the block that holds the damage, with the place in the file, and no block
// is handed out from there on.
TEST_F(CommandTest, AUtf16FileDamagedAfterItsValidationIsRefusedAtTheBlock)
{
    std::string content = "\xFF\xFE";
    for (int i = 0; i < (3 << 20) / 4; ++i) {
        content += i % 64 == 63 ? std::string("\n\0", 2) : std::string("a\0", 2);
    }
    const std::size_t damage = content.size() - 2 * 1024;
    WriteFile("f.txt", content);
    FileEdit file;
    ASSERT_TRUE(file.Open("f.txt"));
    LineReader reader(file);
    ASSERT_EQ(reader.Encoding(), TextEncoding::Utf16Le);
    ASSERT_EQ(reader.Refusal(), "");
    {
        std::fstream other("f.txt", std::ios::binary | std::ios::in | std::ios::out);
        other.seekp(static_cast<std::streamoff>(damage));
        other.write("\x00\xDC", 2);
    }
    LineBlock block;
    std::size_t handedOut = 0;
    while (reader.NextBlock(block)) {
        handedOut += static_cast<std::size_t>(block.end - block.begin);
    }
    EXPECT_EQ(reader.Refusal(),
              "The file is marked as UTF-16, but holds an unpaired surrogate at byte " + std::to_string(damage) + ".");
    EXPECT_LT(handedOut, (damage - 2) / 2);
}

TEST_F(CommandTest, LongTextsAreNeverCut)
{
    const std::string name(2000, 'n');
    const std::string value(5000, 'v');
    WriteFile("f.txt", "a\n" + name + " old\n");
    SaveVariable(("f.txt " + name + " " + value).c_str(), settings, dialogs, variables);
    EXPECT_EQ(ReadFile("f.txt"), "a\r\n" + name + " \"" + value + "\"\r\n");

    const std::string dots(3000, '.');
    Prepare({false, false, true}, {});
    InsertLine(("f.txt " + dots + " x").c_str(), Placement::After, settings, dialogs);
    EXPECT_EQ(TakeBoxes().warnings,
              std::vector<std::string>{NotFoundWarning(EscapeForLiteral(dots), "f.txt", "", "\n\nInsertion canceled!")});
    EXPECT_EQ(EscapeForLiteral(dots).size(), 6000u);
}

TEST(EscapeForLiteral, EscapesTheThirteenSpecialsAndNothingElse)
{
    EXPECT_EQ(EscapeForLiteral(".?*+[]_^()|\\&"), "\\.\\?\\*\\+\\[\\]\\_\\^\\(\\)\\|\\\\\\&");
    EXPECT_EQ(EscapeForLiteral("$a-z{1}\"@ \t"), "$a-z{1}\"@ \t");
    EXPECT_EQ(EscapeForLiteral(""), "");
}

TEST_F(CommandTest, ALiteralSearchTextMatchesOnlyItself)
{
    WriteFile("f.txt", "price $5.00\nprice $5x00\nprice 5.00\n");
    Prepare({false, false, true}, {});
    DeleteLines("f.txt $5.00", Scope::EveryMatch, settings, dialogs);
    EXPECT_EQ(ReadFile("f.txt"), "price $5x00\r\nprice 5.00\r\n");
}

} // namespace
