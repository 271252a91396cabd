// Why a command did nothing: the not-found warning of Replace, Insert and
// Save-variable names the reason on a line of its own when it was not that
// no line matched, Append names it in its own warning, and Delete stays
// silent.
#include "commands/commands.h"
#include "commands/messages.h"
#include "platform/file_edit.h"
#include "tests/commands/commands_test_support.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <ostream>

namespace {

std::string NotFound(const std::string& search, const char* closing, const std::string& reason)
{
    return "The given Search String\n\n" + search + "\n\nwasn't found in the file\n\nf.txt\n\n" + reason + closing;
}

constexpr char SAVE_SEARCH[] = "[\t\t]*([aA]).*";

// The warnings of every command on f.txt with the search text "a", in the
// order Replace, ReplaceAll, InsertAfter, SaveEvar, Delete, DeleteAll,
// Append. Each command runs in a child process of its own, all at once, so
// that waits for a lock run side by side while the engine's process-wide
// state stays one run's; with asUser set, the children run as that user.
std::vector<std::string> WarningsOfEveryCommand(uid_t asUser = 0)
{
    const std::vector<std::function<void(Dialogs&)>> commands = {
        [](Dialogs& d) { ReplaceLines("f.txt a b", Scope::FirstMatch, {}, d); },
        [](Dialogs& d) { ReplaceLines("f.txt a b", Scope::EveryMatch, {}, d); },
        [](Dialogs& d) { InsertLine("f.txt a b", Placement::After, {}, d); },
        [](Dialogs& d) {
            FakeVariables variables;
            SaveVariable("f.txt a 1", {}, d, variables);
        },
        [](Dialogs& d) { DeleteLines("f.txt a", Scope::FirstMatch, {}, d); },
        [](Dialogs& d) { DeleteLines("f.txt a", Scope::EveryMatch, {}, d); },
        [](Dialogs& d) { AppendLine("f.txt b", d); },
    };
    struct Child {
        pid_t pid;
        int output;
    };
    std::vector<Child> children;
    for (const auto& command : commands) {
        int ends[2];
        if (pipe(ends) != 0) {
            ADD_FAILURE() << "no pipe";
            break;
        }
        const pid_t pid = fork();
        if (pid == 0) {
            close(ends[0]);
            if (asUser != 0 && (setgid(asUser) != 0 || setuid(asUser) != 0)) {
                _exit(2);
            }
            RecordingDialogs dialogs;
            command(dialogs);
            std::string all;
            for (const std::string& warning : dialogs.boxes.warnings) {
                all += warning + '\x1e';
            }
            const bool written = write(ends[1], all.data(), all.size()) == static_cast<ssize_t>(all.size());
            _exit(written ? 0 : 3);
        }
        close(ends[1]);
        children.push_back({pid, ends[0]});
    }
    std::vector<std::string> warnings;
    for (const Child& child : children) {
        std::string all;
        char chunk[4096];
        for (ssize_t got; (got = read(child.output, chunk, sizeof chunk)) > 0;) {
            all.append(chunk, static_cast<std::size_t>(got));
        }
        close(child.output);
        int status = 0;
        EXPECT_EQ(waitpid(child.pid, &status, 0), child.pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a command's child failed";
        for (std::size_t from = 0, to; (to = all.find('\x1e', from)) != std::string::npos; from = to + 1) {
            warnings.push_back(all.substr(from, to - from));
        }
    }
    return warnings;
}

std::vector<std::string> Expected(const std::string& reason, const std::string& appendReason)
{
    std::vector<std::string> expected = {
        NotFound("a", "\n\nReplace canceled!", reason),
        NotFound("a", "\n\nReplace canceled!", reason),
        NotFound("a", "\n\nInsertion canceled!", reason),
        NotFound(SAVE_SEARCH, "\n\nReplace canceled!", reason),
    };
    if (!appendReason.empty()) {
        expected.push_back("The line couldn't be added to the file\n\nf.txt\n\n" + appendReason +
                           "\n\nThe file was left as it was.");
    }
    return expected;
}

using Reasons = CommandTest;

TEST_F(Reasons, AFifoIsNotARegularFile)
{
    ASSERT_EQ(mkfifo("f.txt", 0644), 0);
    EXPECT_EQ(WarningsOfEveryCommand(), Expected("It is not a regular file.", "It is not a regular file."));
}

// The lock of another edit is held for the whole wait of each command.
TEST_F(Reasons, AFileThatAnotherEditHoldsIsBusy)
{
    WriteFile("f.txt", "a\n");
    FileEdit other;
    ASSERT_TRUE(other.Open("f.txt"));
    const std::string busy = "Another command is editing the file.";
    const std::vector<std::string> warnings = WarningsOfEveryCommand();
    std::vector<std::string> expected = Expected(busy, "");
    // Delete, which says nothing when no line matched, still tells that the
    // change asked for was not made.
    const std::string deleteBusy =
        BusyWarning("f.txt", EditError{EditFailure::Busy, EditCause::Locked, "", "", false, ""});
    EXPECT_EQ(deleteBusy, "The file\n\nf.txt\n\nis in use and couldn't be edited:\n\n" + busy +
                              "\n\nThe file was left as it was.");
    expected.insert(expected.end(), {deleteBusy, deleteBusy});
    expected.push_back("The line couldn't be added to the file\n\nf.txt\n\n" + busy + "\n\nThe file was left as it was.");
    EXPECT_EQ(warnings, expected);
    EXPECT_EQ(ReadFile("f.txt"), "a\n");
}

// Run as another user than the file's owner, who may not read it.
TEST_F(Reasons, AFileTheUserMayNotReadIsDenied)
{
    if (geteuid() != 0) {
        GTEST_SKIP() << "needs root to run as another user";
    }
    WriteFile("f.txt", "a\n");
    ASSERT_EQ(chmod("f.txt", 0600), 0);
    ASSERT_EQ(chmod(".", 0777), 0);
    EXPECT_EQ(WarningsOfEveryCommand(65534), Expected("Access is denied.", "Access is denied."));
    EXPECT_EQ(ReadFile("f.txt"), "a\n");
}

// A run that read the file and matched no line says so as it always did,
// also when the file is empty.
TEST_F(Reasons, NoLineMatchingIsNoReason)
{
    for (const char* content : {"x\n", ""}) {
        WriteFile("f.txt", content);
        RecordingDialogs dialogs;
        ReplaceLines("f.txt a b", Scope::FirstMatch, {}, dialogs);
        InsertLine("f.txt a b", Placement::Before, {}, dialogs);
        DeleteLines("f.txt a", Scope::EveryMatch, {}, dialogs);
        EXPECT_EQ(dialogs.boxes.warnings,
                  (std::vector<std::string>{
                      "The given Search String\n\na\n\nwasn't found in the file\n\nf.txt\n\nReplace canceled!",
                      "The given Search String\n\na\n\nwasn't found in the file\n\nf.txt\n\nInsertion canceled!"}));
    }
}

} // namespace
