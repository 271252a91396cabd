// The write-back through the commands: a file gets its new content or keeps
// its old one byte for byte, a failure is told only when it costs changes,
// and no temporary file is left behind either way.
#include "commands/commands.h"
#include "commands/messages.h"
#include "tests/commands/commands_test_support.h"
#include "tests/support/ci.h"

#include <csignal>
#include <functional>
#include <memory>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A folder of its own file system, so that it can fill up or be made
// read-only. Needs the right to mount, which root has.
class SmallDisk {
public:
    explicit SmallDisk(const std::string& where, const char* size) : where(where)
    {
        ::mkdir(where.c_str(), 0755);
        mounted = mount("tmpfs", where.c_str(), "tmpfs", 0, size) == 0;
    }
    ~SmallDisk()
    {
        if (mounted) {
            umount2(where.c_str(), MNT_DETACH);
        }
    }
    bool MakeReadOnly(const char* size)
    {
        return mount("tmpfs", where.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, size) == 0;
    }
    bool mounted = false;

private:
    std::string where;
};

std::string Lines(int count)
{
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += "key" + std::to_string(i) + "=value\n";
    }
    return text;
}

std::string NotSaved(const std::string& reason)
{
    return "The changes couldn't be saved to the file\n\nf.txt\n\n" + reason + "\n\nThe file was left as it was.";
}

using WriteBack = CommandTest;

// What a save that fails makes of a run: with changes, a warning with the
// system's reason; without, silence and the command's closing step. The
// file keeps its bytes and nothing else is left in its folder.
struct FailedSave {
    const char* name;
    // Makes the save fail in the current folder, after f.txt is written.
    std::function<bool()> prepare;
    const char* reason;
};

class FailedSaves : public CommandTest, public ::testing::WithParamInterface<FailedSave> {
protected:
    void TearDown() override
    {
        std::signal(SIGXFSZ, SIG_DFL);
        rlimit unlimited{RLIM_INFINITY, RLIM_INFINITY};
        setrlimit(RLIMIT_FSIZE, &unlimited);
        if (disk) {
            ASSERT_EQ(chdir(folder.c_str()), 0);
            disk.reset();
        }
        CommandTest::TearDown();
    }
    std::unique_ptr<SmallDisk> disk;
};

TEST_P(FailedSaves, WarnOnlyWhenChangesAreLost)
{
    const FailedSave& c = GetParam();
    disk = std::make_unique<SmallDisk>(folder + "/disk", "size=64k");
    if (!disk->mounted) {
        SKIP_OUTSIDE_CI("no right to mount a small file system");
    }
    ASSERT_EQ(chdir("disk"), 0);
    const std::string before = Lines(4000);
    WriteFile("f.txt", before);
    ASSERT_TRUE(c.prepare()) << "the failure could not be set up";

    // Prompts come as usual: the file is read before anything is refused.
    Prepare({true, false, false}, {Answer::YES, Answer::NO});
    ReplaceLines("f.txt ^key @changed and longer than before@", Scope::EveryMatch, settings, dialogs);
    Boxes boxes = TakeBoxes();
    EXPECT_EQ(boxes.prompts.size(), 4000u);
    EXPECT_EQ(boxes.warnings, std::vector<std::string>{NotSaved(c.reason)});
    EXPECT_EQ(ReadFile("f.txt"), before);
    EXPECT_EQ(Entries(), std::vector<std::string>{"f.txt"});

    Prepare({}, {});
    ReplaceLines("f.txt zzz @changed@", Scope::EveryMatch, settings, dialogs);
    DeleteLines("f.txt zzz", Scope::EveryMatch, settings, dialogs);
    boxes = TakeBoxes();
    EXPECT_EQ(boxes.warnings, std::vector<std::string>{NotFoundWarning("zzz", "f.txt", "", "\n\nReplace canceled!")});
    EXPECT_EQ(ReadFile("f.txt"), before);
    EXPECT_EQ(Entries(), std::vector<std::string>{"f.txt"});
}

INSTANTIATE_TEST_SUITE_P(
    Causes, FailedSaves,
    ::testing::Values(
        // The new lines are longer than the old: twice the file does not
        // fit on the 64 KB disk.
        FailedSave{"FullDisk", [] { return true; }, "No space left on device"},
        // A limit on the size of the files a process writes fails the
        // writes the way a full disk does, for any user.
        FailedSave{"FileSizeLimit",
                   [] {
                       std::signal(SIGXFSZ, SIG_IGN);
                       rlimit small{4096, RLIM_INFINITY};
                       return setrlimit(RLIMIT_FSIZE, &small) == 0;
                   },
                   "File too large"},
        FailedSave{"ReadOnlyFileSystem",
                   [] { return mount("tmpfs", ".", "tmpfs", MS_REMOUNT | MS_RDONLY, "size=64k") == 0; },
                   "Read-only file system"}),
    [](const ::testing::TestParamInfo<FailedSave>& info) { return std::string(info.param.name); });

TEST_F(WriteBack, ALinkStaysALinkAndItsTargetIsRewritten)
{
    ASSERT_EQ(mkdir("real", 0755), 0);
    WriteFile("real/f.txt", "a\nb\n");
    ASSERT_EQ(symlink("real/f.txt", "link.txt"), 0);
    DeleteLines("link.txt ^a", Scope::FirstMatch, settings, dialogs);
    struct stat info;
    ASSERT_EQ(lstat("link.txt", &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    EXPECT_EQ(ReadFile("real/f.txt"), "b\r\n");
    EXPECT_EQ(Entries("real"), std::vector<std::string>{"f.txt"});
}

TEST_F(WriteBack, ThePermissionBitsStay)
{
    WriteFile("f.txt", "a\n");
    ASSERT_EQ(chmod("f.txt", 0640), 0);
    DeleteLines("f.txt a", Scope::FirstMatch, settings, dialogs);
    struct stat info;
    ASSERT_EQ(stat("f.txt", &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

// The file is edited in place when it has other hard links: every name
// sees the new content, and the file stays the one file it was.
TEST_F(WriteBack, EveryHardLinkSeesTheNewContent)
{
    WriteFile("f.txt", "a\nb\n");
    ASSERT_EQ(link("f.txt", "other.txt"), 0);
    struct stat before {};
    ASSERT_EQ(stat("f.txt", &before), 0);
    DeleteLines("f.txt a", Scope::FirstMatch, settings, dialogs);
    EXPECT_EQ(ReadFile("f.txt"), "b\r\n");
    EXPECT_EQ(ReadFile("other.txt"), "b\r\n");
    struct stat after {};
    ASSERT_EQ(stat("f.txt", &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(Entries(), (std::vector<std::string>{"f.txt", "other.txt"}));
}

} // namespace
