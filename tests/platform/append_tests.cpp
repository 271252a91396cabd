// Appending: the block lands whole at the end or not at all, whatever the
// system does to the write and whoever else appends at the same time.
#include "tests/platform/file_edit_test_support.h"

#include <chrono>
#include <csignal>
#include <random>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct AppendCase {
    const char* name;
    std::function<std::string(FileEditTest& test)> make;
    std::string before;
    std::string block;
    std::string after;
};

class Appends : public FileEditTest, public ::testing::WithParamInterface<AppendCase> {};

TEST_P(Appends, PutTheBlockAfterTheLastByte)
{
    const AppendCase& row = GetParam();
    const std::string path = row.make(*this);
    EXPECT_EQ(AppendTo(path, row.block), "saved");
    EXPECT_EQ(ReadFile(Path("f")), row.after);
    EXPECT_EQ(FactsOf(Path("f")).attributes, "");
    EXPECT_EQ(Leftovers(), std::vector<std::string>{});
}

const AppendCase APPEND_CASES[] = {
    {"ToAFile",
     [](FileEditTest& test) {
         WriteFile(test.Path("f"), "a\r\n");
         return test.Path("f");
     },
     "a\r\n", "b\r\n", "a\r\nb\r\n"},
    {"ToALastLineWithoutItsEnd",
     [](FileEditTest& test) {
         WriteFile(test.Path("f"), "a");
         return test.Path("f");
     },
     "a", "b\r\n", "ab\r\n"},
    {"ToAMissingFileWhichIsCreated", [](FileEditTest& test) { return test.Path("f"); }, "", "b\r\n", "b\r\n"},
    {"ThroughALink",
     [](FileEditTest& test) {
         WriteFile(test.Path("f"), "a\r\n");
         EXPECT_EQ(symlink("f", test.Path("link").c_str()), 0);
         return test.Path("link");
     },
     "a\r\n", "b\r\n", "a\r\nb\r\n"},
};

INSTANTIATE_TEST_SUITE_P(Files, Appends, ::testing::ValuesIn(APPEND_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// Torn appends: the write is refused whole or in part -------------------------

struct TornCase {
    const char* name;
    bool needsRoot;
    // Runs the append of block to path under the limit the case sets.
    std::function<std::string(FileEditTest& test, const std::string& block)> run;
    std::string reason;
};

class Torn : public FileEditTest, public ::testing::WithParamInterface<TornCase> {};

TEST_P(Torn, AppendsAreCutBackToTheFormerLength)
{
    if (GetParam().needsRoot) {
        REQUIRE_ROOT();
    }
    const std::string block = Lines(3000);
    EXPECT_EQ(GetParam().run(*this, block), GetParam().reason);
}

// Fills a small disk so that a given part of the block still fits, appends
// and checks that the file is as it was.
std::string AppendToFullDisk(FileEditTest& test, const std::string& block, std::size_t room)
{
    Mount disk = Mount::Tmpfs(test.Path("disk"), "256k");
    if (!disk.Mounted()) {
        return "not mounted";
    }
    const std::string path = test.Path("disk/f");
    const std::string before = Lines(100);
    WriteFile(path, before);
    WriteFile(test.Path("disk/filler"), std::string(256 * 1024 - before.size() - room, 'z'));
    const std::string result = AppendTo(path, block);
    EXPECT_EQ(ReadFile(path), before);
    EXPECT_EQ(FactsOf(path).attributes, "");
    return result;
}

const TornCase TORN_CASES[] = {
    {"WhenNothingFits", true,
     [](FileEditTest& test, const std::string& block) { return AppendToFullDisk(test, block, 0); },
     "NotSaved: No space left on device"},
    {"WhenPartFits", true,
     [](FileEditTest& test, const std::string& block) { return AppendToFullDisk(test, block, 64 * 1024); },
     "NotSaved: No space left on device"},
    {"WhenTheFileSizeLimitCutsTheWrite", false,
     [](FileEditTest& test, const std::string& block) {
         const std::string path = test.Path("f");
         const std::string before = Lines(100);
         WriteFile(path, before);
         const std::string result = InChild([&] {
             std::signal(SIGXFSZ, SIG_IGN);
             rlimit limit{16384, 16384};
             setrlimit(RLIMIT_FSIZE, &limit);
             return AppendTo(path, block);
         });
         EXPECT_EQ(ReadFile(path), before);
         EXPECT_EQ(FactsOf(path).attributes, "");
         return result;
     },
     "NotSaved: File too large"},
};

INSTANTIATE_TEST_SUITE_P(Limits, Torn, ::testing::ValuesIn(TORN_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// Whole blocks only ------------------------------------------------------------

constexpr std::size_t BLOCK = 1 << 20;

// The file as a run of blocks, each BLOCK bytes of one letter ending in
// CR LF; -1 when any block is torn or mixed.
int WholeBlocks(const std::string& content, std::size_t offset = 0)
{
    if ((content.size() - offset) % BLOCK != 0) {
        return -1;
    }
    int blocks = 0;
    for (std::size_t at = offset; at < content.size(); at += BLOCK, ++blocks) {
        const char letter = content[at];
        if (content.find_first_not_of(letter, at) != at + BLOCK - 2 || content.compare(at + BLOCK - 2, 2, "\r\n") != 0) {
            return -1;
        }
    }
    return blocks;
}

std::string Block(char letter)
{
    return std::string(BLOCK - 2, letter) + "\r\n";
}

TEST_F(FileEditTest, AppendsFromSeveralProcessesNeverInterleave)
{
    const std::string path = Path("f");
    constexpr int PROCESSES = 4;
    constexpr int EACH = 16;
    std::vector<pid_t> children;
    for (int p = 0; p < PROCESSES; ++p) {
        const pid_t child = fork();
        if (child == 0) {
            const std::string block = Block(static_cast<char>('a' + p));
            for (int i = 0; i < EACH; ++i) {
                if (AppendTo(path, block) != "saved") {
                    _exit(1);
                }
            }
            _exit(0);
        }
        children.push_back(child);
    }
    ExpectAllSucceeded(children);
    EXPECT_EQ(WholeBlocks(ReadFile(path)), PROCESSES * EACH);
}

// A process killed in the middle of a large append: the next append or edit
// of the file cuts a torn tail back, so the file holds whole blocks only.
TEST_F(FileEditTest, AKillDuringALargeAppendLeavesWholeBlocksOnly)
{
    const std::string path = Path("f");
    const std::string before = "head\r\n";
    WriteFile(path, before);
    const std::string block = std::string(64 * BLOCK - 2, 'q') + "\r\n";
    std::mt19937 random(20261222);
    int torn = 0;
    int trials = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (; trials < 30 && std::chrono::steady_clock::now() < end; ++trials) {
        const pid_t child = fork();
        if (child == 0) {
            for (;;) {
                AppendTo(path, block);
            }
        }
        usleep(1000 + random() % 60000);
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        const std::size_t size = ReadFile(path).size();
        torn += (size - before.size()) % block.size() != 0;
        {
            FileEdit recover;
            ASSERT_TRUE(recover.Open(path.c_str()));
        }
        const std::string content = ReadFile(path);
        ASSERT_EQ(content.compare(0, before.size(), before), 0);
        ASSERT_EQ((content.size() - before.size()) % block.size(), 0u) << "trial " << trials;
        ASSERT_EQ(content.find_first_not_of("q\r\n", before.size()), std::string::npos);
        // Keeps the file small enough for the next trial.
        if (content.size() > 4 * block.size()) {
            WriteFile(path, before);
        }
    }
    std::printf("appends killed: %d, torn before the next edit: %d, torn after: 0\n", trials, torn);
    EXPECT_EQ(FactsOf(path).attributes, "");
}

} // namespace
