// The write-back: a file gets its new content in one step or keeps its old
// one byte for byte, and no temporary file is left behind either way.
#include "commands/commands.h"
#include "tests/commands/commands_test_support.h"

#include <csignal>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const std::string SAVE_FAILED = "The changes couldn't be saved to the file\n\nf.txt\n\nThe file was left as it was.";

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

class WriteBack : public CommandTest {
protected:
    // Runs a replace that changes every line of the file in the current
    // folder and checks that the run failed without a trace.
    void ExpectFailedWithoutATrace(const std::string& before)
    {
        Prepare({}, {});
        ReplaceLines("f.txt ^key @changed and longer than before@", false, settings, dialogs);
        EXPECT_EQ(ReadFile("f.txt"), before);
        EXPECT_EQ(Entries(), std::vector<std::string>{"f.txt"});
        const Boxes boxes = TakeBoxes();
        EXPECT_EQ(boxes.warnings, std::vector<std::string>{SAVE_FAILED});
        EXPECT_TRUE(boxes.prompts.empty());
    }
};

TEST_F(WriteBack, AFullDiskLeavesTheOriginal)
{
    SmallDisk disk(folder + "/disk", "size=64k");
    if (!disk.mounted) {
        GTEST_SKIP() << "no right to mount a small file system";
    }
    ASSERT_EQ(chdir("disk"), 0);
    const std::string before = Lines(4000);
    ASSERT_GT(before.size(), 40u * 1024);
    WriteFile("f.txt", before);
    ExpectFailedWithoutATrace(before);
    ASSERT_EQ(chdir(".."), 0);
}

// A limit on the size of the files a process writes fails the writes the
// way a full disk does, for any user.
TEST_F(WriteBack, AWriteThatFailsHalfwayLeavesTheOriginal)
{
    const std::string before = Lines(3000);
    WriteFile("f.txt", before);
    rlimit previous;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = previous;
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    ExpectFailedWithoutATrace(before);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &previous), 0);
    std::signal(SIGXFSZ, previousHandler);
}

TEST_F(WriteBack, AReadOnlyFolderLeavesTheOriginalAndAsksNothing)
{
    const std::string before = Lines(10);
    if (geteuid() == 0) {
        // Root writes into any folder whatever its mode bits say.
        SmallDisk disk(folder + "/ro", "size=64k");
        if (!disk.mounted) {
            GTEST_SKIP() << "no right to mount a small file system";
        }
        ASSERT_EQ(chdir("ro"), 0);
        WriteFile("f.txt", before);
        ASSERT_TRUE(disk.MakeReadOnly("size=64k"));
        Prepare({true, false, false}, {Answer::YES});
        ReplaceLines("f.txt ^key @changed@", false, settings, dialogs);
        EXPECT_EQ(ReadFile("f.txt"), before);
        EXPECT_EQ(Entries(), std::vector<std::string>{"f.txt"});
        EXPECT_EQ(TakeBoxes().warnings, std::vector<std::string>{SAVE_FAILED});
        ASSERT_EQ(chdir(".."), 0);
    } else {
        ASSERT_EQ(mkdir("ro", 0755), 0);
        ASSERT_EQ(chdir("ro"), 0);
        WriteFile("f.txt", before);
        ASSERT_EQ(chmod(".", 0555), 0);
        ExpectFailedWithoutATrace(before);
        ASSERT_EQ(chmod(".", 0755), 0);
        ASSERT_EQ(chdir(".."), 0);
    }
}

TEST_F(WriteBack, ALinkStaysALinkAndItsTargetIsRewritten)
{
    ASSERT_EQ(mkdir("real", 0755), 0);
    WriteFile("real/f.txt", "a\nb\n");
    ASSERT_EQ(symlink("real/f.txt", "link.txt"), 0);
    DeleteLines("link.txt ^a", true, settings, dialogs);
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
    DeleteLines("f.txt a", true, settings, dialogs);
    struct stat info;
    ASSERT_EQ(stat("f.txt", &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

// The documented choice: the name edited gets the new content; any other
// hard link keeps the former content as a file of its own.
TEST_F(WriteBack, AnotherHardLinkKeepsTheFormerContent)
{
    WriteFile("f.txt", "a\nb\n");
    ASSERT_EQ(link("f.txt", "other.txt"), 0);
    DeleteLines("f.txt a", true, settings, dialogs);
    EXPECT_EQ(ReadFile("f.txt"), "b\r\n");
    EXPECT_EQ(ReadFile("other.txt"), "a\nb\n");
}

} // namespace
