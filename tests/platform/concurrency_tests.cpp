// Many processes editing and appending to one file, and edits killed at
// random moments: no update is lost, and the file is always exactly one of
// the versions that were written.
#include "tests/platform/file_edit_test_support.h"

#include <chrono>
#include <csignal>
#include <random>
#include <set>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace {

std::vector<std::string> SplitLines(const std::string& content)
{
    std::vector<std::string> lines;
    std::istringstream in(content);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(line);
    }
    return lines;
}

// Each editor adds its line by reading the whole file and writing it back
// with the line added, the way a command edits; each appender appends.
TEST_F(FileEditTest, ConcurrentEditsAndAppendsLoseNoUpdate)
{
    constexpr int EDITORS = 8;
    constexpr int APPENDERS = 4;
    constexpr int EACH = 25;
    const std::string path = Path("f");
    WriteFile(path, "start\r\n");
    std::vector<pid_t> children;
    for (int p = 0; p < EDITORS + APPENDERS; ++p) {
        const pid_t child = fork();
        if (child == 0) {
            for (int i = 0; i < EACH; ++i) {
                const std::string line = (p < EDITORS ? "edit " : "append ") + std::to_string(p) + " " +
                                         std::to_string(i) + "\r\n";
                if (p < EDITORS) {
                    FileEdit edit;
                    std::string content;
                    char buffer[4096];
                    std::ptrdiff_t got;
                    if (!edit.Open(path.c_str())) {
                        _exit(1);
                    }
                    while ((got = edit.Read(buffer, sizeof buffer)) > 0) {
                        content.append(buffer, static_cast<std::size_t>(got));
                    }
                    content += line;
                    if (got < 0 || !edit.Write(content.data(), content.size()) || !edit.Commit()) {
                        _exit(2);
                    }
                } else if (AppendTo(path, line) != "saved") {
                    _exit(3);
                }
            }
            _exit(0);
        }
        children.push_back(child);
    }
    ExpectAllSucceeded(children);
    const std::vector<std::string> lines = SplitLines(ReadFile(path));
    const std::set<std::string> present(lines.begin(), lines.end());
    int lostEdits = 0;
    int lostAppends = 0;
    for (int p = 0; p < EDITORS + APPENDERS; ++p) {
        for (int i = 0; i < EACH; ++i) {
            const std::string line = (p < EDITORS ? "edit " : "append ") + std::to_string(p) + " " + std::to_string(i);
            if (present.count(line) == 0) {
                ++(p < EDITORS ? lostEdits : lostAppends);
            }
        }
    }
    std::printf("lost updates: %d of %d edits, %d of %d appends\n", lostEdits, EDITORS * EACH, lostAppends,
                APPENDERS * EACH);
    EXPECT_EQ(lostEdits, 0);
    EXPECT_EQ(lostAppends, 0);
    EXPECT_EQ(lines.size(), present.size()) << "a line is there twice";
    EXPECT_EQ(lines.size(), 1u + (EDITORS + APPENDERS) * EACH);
    EXPECT_EQ(Leftovers(), std::vector<std::string>{});
}

struct KillCase {
    const char* name;
    // Links the file has beside its own name: with one, edits overwrite it
    // in place instead of renaming.
    bool hardLinked;
};

class Killed : public FileEditTest, public ::testing::WithParamInterface<KillCase> {};

TEST_P(Killed, EditsLeaveTheOldOrTheNewContentAndNothingElse)
{
    // In memory, where flushing costs nothing, a kill lands in the middle of
    // the copying far more often than on a disk. The journal, which holds
    // the copy, is in memory too.
    std::vector<Mount> memory;
    if (geteuid() == 0) {
        memory.push_back(Mount::Tmpfs(Path("memory"), "256m"));
        memory.push_back(Mount::Tmpfs(state, "256m"));
        ASSERT_TRUE(memory[0].Mounted() && memory[1].Mounted());
        ASSERT_EQ(chmod(state.c_str(), 0755), 0);
    }
    const std::string where = memory.empty() ? folder : Path("memory");
    const std::string path = where + "/f";
    const std::string versions[] = {Lines(100000, 80, 'a'), Lines(120000, 80, 'b')};
    WriteFile(path, versions[0]);
    if (GetParam().hardLinked) {
        ASSERT_EQ(link(path.c_str(), (where + "/g").c_str()), 0);
    }
    std::mt19937 random(1222);
    int torn = 0;
    int trials = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (; trials < 30 && std::chrono::steady_clock::now() < end; ++trials) {
        const pid_t child = fork();
        if (child == 0) {
            for (int i = 1;; ++i) {
                EditTo(path, versions[i % 2]);
            }
        }
        usleep(1000 + random() % 80000);
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
        const std::string left = ReadFile(path);
        torn += left != versions[0] && left != versions[1];
        {
            FileEdit recover;
            ASSERT_TRUE(recover.Open(path.c_str()));
            ASSERT_FALSE(recover.Error().interrupted) << "trial " << trials << ": " << recover.Error().interruptedCopy;
        }
        const std::string content = ReadFile(path);
        ASSERT_TRUE(content == versions[0] || content == versions[1]) << "trial " << trials;
        ASSERT_EQ(Leftovers(where), std::vector<std::string>{}) << "trial " << trials;
        if (GetParam().hardLinked) {
            ASSERT_EQ(ReadFile(where + "/g"), content);
        }
    }
    std::printf("%s edits killed: %d, torn before the next edit: %d, torn after: 0\n",
                GetParam().hardLinked ? "in-place" : "renaming", trials, torn);
    EXPECT_EQ(FactsOf(path).attributes, "");
}

const KillCase KILL_CASES[] = {
    {"ByRename", false},
    {"InPlace", true},
};

INSTANTIATE_TEST_SUITE_P(Edits, Killed, ::testing::ValuesIn(KILL_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
