// Editing one file: what is refused before anything is read, what an edit
// keeps of the file (its identity where renaming would lose it, its owner,
// mode, ACL and attributes), a name re-pointed under an edit, the failures
// of the system along the way, the lock, and what dead runs left behind.
#include "tests/platform/file_edit_test_support.h"

#include "platform/file_edit_testing.h"

#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>

namespace {

const std::string OLD = "key=old\r\nother=1\r\n";
const std::string NEW = "key=new\r\nother=1\r\nadded=2\r\n";

// A process id that no process has: a child that has been waited for.
pid_t DeadProcess()
{
    const pid_t child = fork();
    if (child == 0) {
        _exit(0);
    }
    waitpid(child, nullptr, 0);
    return child;
}

// Refused before reading, and never waited on -----------------------------

struct NotRegularCase {
    const char* name;
    std::function<std::string(const std::string& folder)> make;
};

class NotRegular : public FileEditTest, public ::testing::WithParamInterface<NotRegularCase> {};

TEST_P(NotRegular, IsRefusedWithoutWaitingOrReading)
{
    const std::string path = GetParam().make(folder);
    ASSERT_FALSE(path.empty());
    // A FIFO that holds data: an edit that read it would drain it.
    int fifo = -1;
    struct stat info;
    if (lstat(path.c_str(), &info) == 0 && S_ISFIFO(info.st_mode) && std::string(GetParam().name) == "AFifoWithAWriter") {
        fifo = open(path.c_str(), O_RDWR | O_NONBLOCK);
        ASSERT_GE(fifo, 0);
        ASSERT_EQ(write(fifo, "data", 4), 4);
    }
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(InChild([&] { return EditTo(path, NEW); }, false, 5000), "Unreadable: Not a regular file");
    EXPECT_EQ(InChild([&] { return AppendTo(path, NEW); }, false, 5000), "NotSaved: Not a regular file");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    if (fifo >= 0) {
        char back[8] = {};
        EXPECT_EQ(read(fifo, back, sizeof back), 4);
        EXPECT_STREQ(back, "data");
        close(fifo);
    }
    EXPECT_EQ(Leftovers(), std::vector<std::string>{});
}

std::string MakeFifo(const std::string& folder)
{
    const std::string path = folder + "/fifo";
    return mkfifo(path.c_str(), 0666) == 0 ? path : std::string();
}

const NotRegularCase NOT_REGULAR_CASES[] = {
    {"AFolder",
     [](const std::string& folder) {
         const std::string path = folder + "/folder";
         return mkdir(path.c_str(), 0755) == 0 ? path : std::string();
     }},
    {"AFifoWithoutAWriter", MakeFifo},
    {"AFifoWithAWriter", MakeFifo},
    {"ASocket",
     [](const std::string& folder) {
         const std::string path = folder + "/socket";
         sockaddr_un address{};
         address.sun_family = AF_UNIX;
         std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
         const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
         const bool bound = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
         close(fd);
         return bound ? path : std::string();
     }},
    {"ADeviceBehindALink",
     [](const std::string& folder) {
         const std::string path = folder + "/null";
         return symlink("/dev/null", path.c_str()) == 0 ? path : std::string();
     }},
};

INSTANTIATE_TEST_SUITE_P(Files, NotRegular, ::testing::ValuesIn(NOT_REGULAR_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FileEditTest, AMissingFileIsUnreadableAndNotCreated)
{
    EXPECT_EQ(EditTo(Path("missing"), NEW), "Unreadable: No such file or directory");
    EXPECT_EQ(Entries(folder), std::vector<std::string>{"tmp"});
}

// What an edit keeps ---------------------------------------------------------

struct KeepCase {
    const char* name;
    bool asTester;
    bool needsRoot;
    // Makes the file and returns the name to edit.
    std::function<std::string(FileEditTest& test)> make;
    // The file stays the same file (overwritten in place) rather than being
    // replaced by a new one of the same name, owner, mode and ACL.
    bool inPlace;
    std::function<void(FileEditTest& test)> alsoCheck;
};

class Keeps : public FileEditTest, public ::testing::WithParamInterface<KeepCase> {
public:
    std::string MakeFile(const std::string& name, mode_t mode, uid_t owner)
    {
        const std::string path = Path(name);
        WriteFile(path, OLD);
        EXPECT_EQ(chmod(path.c_str(), mode), 0);
        EXPECT_EQ(chown(path.c_str(), owner, static_cast<gid_t>(owner)), 0);
        return path;
    }
    std::string MakeFolder(const std::string& name, uid_t owner)
    {
        const std::string path = Path(name);
        EXPECT_EQ(mkdir(path.c_str(), 0755), 0);
        EXPECT_EQ(chown(path.c_str(), owner, static_cast<gid_t>(owner)), 0);
        return path;
    }
};

TEST_P(Keeps, TheFileAsItWas)
{
    const KeepCase& row = GetParam();
    if (row.needsRoot) {
        REQUIRE_ROOT();
    }
    if (Shell("command -v setfacl") == "exit 1") {
        if (InCi()) {
            FAIL() << "setfacl is missing (package acl)";
        }
        GTEST_SKIP() << "setfacl is missing";
    }
    const std::string path = row.make(*this);
    ASSERT_FALSE(HasFailure());
    const FileFacts before = FactsOf(path);
    ASSERT_NE(before.inode, 0u);
    EXPECT_EQ(InChild([&] { return EditTo(path, NEW); }, row.asTester), "saved");
    EXPECT_EQ(ReadFile(path), NEW);
    const FileFacts after = FactsOf(path);
    EXPECT_EQ(after.inode == before.inode, row.inPlace);
    EXPECT_EQ(after.links, before.links);
    EXPECT_EQ(after.mode, before.mode);
    EXPECT_EQ(after.owner, before.owner);
    EXPECT_EQ(after.group, before.group);
    EXPECT_EQ(after.acl, before.acl);
    EXPECT_EQ(after.attributes, before.attributes);
    char* real = realpath(path.c_str(), nullptr);
    ASSERT_NE(real, nullptr);
    const std::string where = std::string(real).substr(0, std::string(real).rfind('/'));
    std::free(real);
    EXPECT_EQ(Leftovers(where), std::vector<std::string>{});
    if (row.alsoCheck) {
        row.alsoCheck(*this);
    }
}

const KeepCase KEEP_CASES[] = {
    {"APlainFileIsReplacedByRename", false, false,
     [](FileEditTest& test) { return static_cast<Keeps&>(test).MakeFile("f", 0640, geteuid()); }, false, nullptr},
    {"TheUsersOwnFileIsReplacedByRename", true, false,
     [](FileEditTest& test) {
         auto& keeps = static_cast<Keeps&>(test);
         keeps.MakeFolder("own", TesterId());
         return keeps.MakeFile("own/f", 0600, TesterId());
     },
     false, nullptr},
    {"AHardLinkedFileIsOverwrittenAndEveryLinkSeesIt", false, false,
     [](FileEditTest& test) {
         const std::string path = static_cast<Keeps&>(test).MakeFile("f", 0644, geteuid());
         EXPECT_EQ(link(path.c_str(), (path + ".other").c_str()), 0);
         return path;
     },
     true, [](FileEditTest& test) { EXPECT_EQ(ReadFile(test.folder + "/f.other"), NEW); }},
    {"AFileInAFolderTheUserMayNotWriteIsOverwritten", true, false,
     [](FileEditTest& test) {
         auto& keeps = static_cast<Keeps&>(test);
         const std::string folder = keeps.MakeFolder("readonly", TesterId());
         const std::string path = keeps.MakeFile("readonly/f", 0644, TesterId());
         EXPECT_EQ(chmod(folder.c_str(), 0555), 0);
         return path;
     },
     true, nullptr},
    {"AnotherOwnersWritableFileKeepsItsOwner", true, true,
     [](FileEditTest& test) { return static_cast<Keeps&>(test).MakeFile("f", 0666, 0); }, true, nullptr},
    {"RootGivesTheNewFileTheOwnerOfTheOld", false, true,
     [](FileEditTest& test) { return static_cast<Keeps&>(test).MakeFile("f", 0604, TesterId()); }, false, nullptr},
    {"TheUsersAclIsCopiedToTheNewFile", true, false,
     [](FileEditTest& test) {
         auto& keeps = static_cast<Keeps&>(test);
         keeps.MakeFolder("own", TesterId());
         const std::string path = keeps.MakeFile("own/f", 0600, TesterId());
         EXPECT_EQ(Shell("setfacl -m u:4242:rw,g:4243:r '" + path + "'"), "");
         return path;
     },
     false, nullptr},
    {"AnAclThatLetsTheUserWriteAnotherOwnersFile", true, true,
     [](FileEditTest& test) {
         const std::string path = static_cast<Keeps&>(test).MakeFile("f", 0640, 0);
         EXPECT_EQ(Shell("setfacl -m u:" + std::to_string(TesterId()) + ":rw '" + path + "'"), "");
         return path;
     },
     true, nullptr},
    {"AFoldersDefaultAclIsNotAddedToTheFile", false, false,
     [](FileEditTest& test) {
         auto& keeps = static_cast<Keeps&>(test);
         const std::string folder = keeps.MakeFolder("inherits", geteuid());
         const std::string path = keeps.MakeFile("inherits/f", 0644, geteuid());
         EXPECT_EQ(Shell("setfacl -d -m u:4242:rwx '" + folder + "'"), "");
         return path;
     },
     false, nullptr},
    {"AUserAttributeIsCopied", false, false,
     [](FileEditTest& test) {
         const std::string path = static_cast<Keeps&>(test).MakeFile("f", 0644, geteuid());
         EXPECT_EQ(setxattr(path.c_str(), "user.note", "kept", 4, 0), 0);
         return path;
     },
     false, nullptr},
    {"ANameOf240Bytes", false, false,
     [](FileEditTest& test) { return static_cast<Keeps&>(test).MakeFile(std::string(240, 'n'), 0644, geteuid()); },
     false, nullptr},
    {"ANameOf255Bytes", false, false,
     [](FileEditTest& test) { return static_cast<Keeps&>(test).MakeFile(std::string(255, 'n'), 0644, geteuid()); },
     false, nullptr},
    {"ASymbolicLinkStaysALinkAndItsTargetIsEdited", false, false,
     [](FileEditTest& test) {
         auto& keeps = static_cast<Keeps&>(test);
         keeps.MakeFolder("real", geteuid());
         keeps.MakeFile("real/f", 0644, geteuid());
         EXPECT_EQ(symlink("real/f", test.Path("link").c_str()), 0);
         return test.Path("link");
     },
     false,
     [](FileEditTest& test) {
         struct stat info;
         ASSERT_EQ(lstat(test.Path("link").c_str(), &info), 0);
         EXPECT_TRUE(S_ISLNK(info.st_mode));
         EXPECT_EQ(Entries(test.Path("real")), std::vector<std::string>{"f"});
     }},
    {"ABindMountedFileIsOverwritten", false, true,
     [](FileEditTest& test) {
         auto& keeps = static_cast<Keeps&>(test);
         keeps.MakeFile("source", 0644, geteuid());
         const std::string path = keeps.MakeFile("f", 0644, geteuid());
         EXPECT_EQ(mount(test.Path("source").c_str(), path.c_str(), nullptr, MS_BIND, nullptr), 0);
         return path;
     },
     true,
     [](FileEditTest& test) {
         EXPECT_EQ(umount2(test.Path("f").c_str(), 0), 0);
         EXPECT_EQ(ReadFile(test.Path("source")), NEW);
     }},
};

INSTANTIATE_TEST_SUITE_P(Files, Keeps, ::testing::ValuesIn(KEEP_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FileEditTest, AReadOnlyFileIsReadButNotRewrittenByWayOfItsFolder)
{
    const std::string path = Path("f");
    WriteFile(path, OLD);
    ASSERT_EQ(chown(path.c_str(), TesterId(), TesterId()), 0);
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    const ino_t inode = FactsOf(path).inode;
    EXPECT_EQ(InChild(
                  [&] {
                      std::string read;
                      const std::string result = EditTo(path, NEW, &read);
                      return read + result;
                  },
                  true),
              OLD + "NotSaved: Permission denied");
    EXPECT_EQ(ReadFile(path), OLD);
    EXPECT_EQ(FactsOf(path).inode, inode);
    EXPECT_EQ(Leftovers(), std::vector<std::string>{});
}

// A name re-pointed between the opening and the commit ----------------------

struct RaceCase {
    const char* name;
    // Makes the files and returns the name to edit.
    std::function<std::string(FileEditTest& test)> make;
    std::function<void(FileEditTest& test)> repoint;
};

class Race : public FileEditTest, public ::testing::WithParamInterface<RaceCase> {};

// Every regular file below the folder, by name, with its content.
std::vector<std::pair<std::string, std::string>> Contents(const std::string& folder)
{
    std::vector<std::pair<std::string, std::string>> contents;
    for (const std::string& name : Entries(folder)) {
        const std::string path = folder + "/" + name;
        struct stat info;
        if (lstat(path.c_str(), &info) != 0) {
            continue;
        }
        if (S_ISDIR(info.st_mode)) {
            for (auto& inner : Contents(path)) {
                contents.emplace_back(name + "/" + inner.first, inner.second);
            }
        } else if (S_ISREG(info.st_mode)) {
            contents.emplace_back(name, ReadFile(path));
        }
    }
    return contents;
}

TEST_P(Race, IsRefusedAndNothingIsWrittenAcross)
{
    const std::string path = GetParam().make(*this);
    FileEdit edit;
    ASSERT_TRUE(edit.Open(path.c_str())) << edit.Error().reason;
    char buffer[256];
    while (edit.Read(buffer, sizeof buffer) > 0) {
    }
    ASSERT_TRUE(edit.Write(NEW.data(), NEW.size()));
    GetParam().repoint(*this);
    const auto before = Contents(folder);
    EXPECT_EQ(Describe(edit.Commit(), edit.Error()), "Moved");
    EXPECT_EQ(Contents(folder), before);
    EXPECT_EQ(Leftovers(), std::vector<std::string>{});
}

void Replace(const std::string& from, const std::string& to)
{
    EXPECT_EQ(rename(from.c_str(), to.c_str()), 0);
}

const RaceCase RACE_CASES[] = {
    {"ALinkRepointedToAnotherFile",
     [](FileEditTest& test) {
         WriteFile(test.Path("a"), "a\n");
         WriteFile(test.Path("b"), "b\n");
         EXPECT_EQ(symlink("a", test.Path("link").c_str()), 0);
         return test.Path("link");
     },
     [](FileEditTest& test) {
         EXPECT_EQ(symlink("b", test.Path("link.new").c_str()), 0);
         Replace(test.Path("link.new"), test.Path("link"));
     }},
    {"AFolderLinkRepointed",
     [](FileEditTest& test) {
         EXPECT_EQ(mkdir(test.Path("one").c_str(), 0755), 0);
         EXPECT_EQ(mkdir(test.Path("two").c_str(), 0755), 0);
         WriteFile(test.Path("one/f"), "one\n");
         WriteFile(test.Path("two/f"), "two\n");
         EXPECT_EQ(symlink("one", test.Path("folder").c_str()), 0);
         return test.Path("folder/f");
     },
     [](FileEditTest& test) {
         EXPECT_EQ(symlink("two", test.Path("folder.new").c_str()), 0);
         Replace(test.Path("folder.new"), test.Path("folder"));
     }},
    {"TheFileReplacedByAnother",
     [](FileEditTest& test) {
         WriteFile(test.Path("a"), "a\n");
         return test.Path("a");
     },
     [](FileEditTest& test) {
         WriteFile(test.Path("c"), "someone else's save\n");
         Replace(test.Path("c"), test.Path("a"));
     }},
    {"AHardLinkedFileReplacedByAnother",
     [](FileEditTest& test) {
         WriteFile(test.Path("a"), "a\n");
         EXPECT_EQ(link(test.Path("a").c_str(), test.Path("a2").c_str()), 0);
         return test.Path("a");
     },
     [](FileEditTest& test) {
         WriteFile(test.Path("c"), "someone else's save\n");
         Replace(test.Path("c"), test.Path("a"));
     }},
    {"TheFileRemoved",
     [](FileEditTest& test) {
         WriteFile(test.Path("a"), "a\n");
         return test.Path("a");
     },
     [](FileEditTest& test) { EXPECT_EQ(unlink(test.Path("a").c_str()), 0); }},
};

INSTANTIATE_TEST_SUITE_P(Names, Race, ::testing::ValuesIn(RACE_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// Failures of the system -----------------------------------------------------

TEST_F(FileEditTest, AFullDiskLeavesTheFileAsItWas)
{
    REQUIRE_ROOT();
    Mount disk = Mount::Tmpfs(Path("disk"), "64k");
    ASSERT_TRUE(disk.Mounted());
    const std::string path = Path("disk/f");
    const std::string before = Lines(1000);
    WriteFile(path, before);
    EXPECT_EQ(EditTo(path, Lines(2000, 40, 'y')), "NotSaved: No space left on device");
    EXPECT_EQ(ReadFile(path), before);
    EXPECT_EQ(Leftovers(Path("disk")), std::vector<std::string>{});
}

TEST_F(FileEditTest, AFileSizeLimitFailsTheSaveInsteadOfKillingTheProcess)
{
    const std::string path = Path("f");
    const std::string before = Lines(10);
    WriteFile(path, before);
    EXPECT_EQ(InChild([&] {
                  std::signal(SIGXFSZ, SIG_IGN);
                  rlimit limit{4096, 4096};
                  setrlimit(RLIMIT_FSIZE, &limit);
                  return EditTo(path, Lines(200));
              }),
              "NotSaved: File too large");
    EXPECT_EQ(ReadFile(path), before);
    EXPECT_EQ(Leftovers(), std::vector<std::string>{});
}

// A shut-down file system fails everything with EIO; the commit step hook
// shuts it down at the moment the case is about.
const Mount* shutDownAt = nullptr;
CommitStep shutDownStep = CommitStep::Renamed;

void ShutDownAtStep(CommitStep step)
{
    if (step == shutDownStep && shutDownAt != nullptr) {
        shutDownAt->Shutdown();
    }
}

class ShutDown : public FileEditTest {
protected:
    void TearDown() override
    {
        commitStepHook = nullptr;
        shutDownAt = nullptr;
        FileEditTest::TearDown();
    }
    void At(const Mount& disk, CommitStep step)
    {
        shutDownAt = &disk;
        shutDownStep = step;
        commitStepHook = ShutDownAtStep;
    }
};

TEST_F(ShutDown, AFolderThatCannotBeFlushedAfterTheRenameLeavesTheSaveUnconfirmed)
{
    REQUIRE_ROOT();
    Mount disk = Mount::Ext4(Path("disk"), Path("disk.img"));
    ASSERT_TRUE(disk.Mounted());
    const std::string path = Path("disk/f");
    WriteFile(path, OLD);
    At(disk, CommitStep::Renamed);
    EXPECT_EQ(EditTo(path, NEW), "Unconfirmed: Input/output error");
}

TEST_F(ShutDown, AnOverwriteThatCannotBeUndoneNamesTheCopyOfTheFormerContent)
{
    REQUIRE_ROOT();
    Mount disk = Mount::Ext4(Path("disk"), Path("disk.img"));
    ASSERT_TRUE(disk.Mounted());
    const std::string path = Path("disk/f");
    WriteFile(path, OLD);
    ASSERT_EQ(link(path.c_str(), Path("disk/g").c_str()), 0);
    At(disk, CommitStep::Overwriting);
    const std::string result = EditTo(path, NEW);
    const std::string prefix = "NotSaved: Input/output error kept=" + temporary + "/galdric-f-";
    ASSERT_EQ(result.compare(0, prefix.size(), prefix), 0) << result;
    EXPECT_EQ(ReadFile(result.substr(result.find("kept=") + 5)), OLD);
}

TEST_F(FileEditTest, AnOverwriteThatFailsIsUndoneFromTheCopy)
{
    REQUIRE_ROOT();
    Mount disk = Mount::Tmpfs(Path("disk"), "256k");
    ASSERT_TRUE(disk.Mounted());
    const std::string path = Path("disk/f");
    const std::string before = Lines(2500);
    WriteFile(path, before);
    ASSERT_EQ(link(path.c_str(), Path("disk/g").c_str()), 0);
    const ino_t inode = FactsOf(path).inode;
    // The new content fits in the temporary folder but not on the disk.
    EXPECT_EQ(EditTo(path, Lines(6000, 40, 'y')), "NotSaved: No space left on device");
    EXPECT_EQ(ReadFile(path), before);
    EXPECT_EQ(FactsOf(path).inode, inode);
    EXPECT_EQ(FactsOf(path).attributes, "");
    EXPECT_EQ(Leftovers(Path("disk")), std::vector<std::string>{});
}

// The lock -------------------------------------------------------------------

TEST_F(FileEditTest, AnEditOrAppendWaitsBoundedlyForAnotherEditThenLeavesTheFile)
{
    const std::string path = Path("f");
    WriteFile(path, OLD);
    FileEdit holder;
    ASSERT_TRUE(holder.Open(path.c_str()));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(InChild([&] { return EditTo(path, NEW, nullptr, 300) + "|" + AppendTo(path, NEW, 300); }),
              "Busy: Resource temporarily unavailable|Busy: Resource temporarily unavailable");
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(600));
    EXPECT_LT(waited, std::chrono::seconds(3));
    EXPECT_EQ(ReadFile(path), OLD);
}

TEST_F(FileEditTest, AnEditThatWaitedReadsWhatTheEditBeforeItSaved)
{
    const std::string path = Path("f");
    WriteFile(path, OLD);
    auto first = std::make_unique<FileEdit>();
    ASSERT_TRUE(first->Open(path.c_str()));
    std::thread commit([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_TRUE(first->Write(NEW.data(), NEW.size()));
        EXPECT_TRUE(first->Commit());
    });
    std::string read;
    EXPECT_EQ(InChild([&] {
                  const std::string result = EditTo(path, "second\r\n", &read);
                  return read + result;
              }),
              NEW + "saved");
    commit.join();
    EXPECT_EQ(ReadFile(path), "second\r\n");
}

// Leftovers of dead runs ------------------------------------------------------

// The tag of a temporary name: FNV-1a (32 bits) of the name it was made
// for, in lower case.
std::string Tag(const std::string& leaf)
{
    std::uint32_t hash = 2166136261u;
    for (const char c : leaf) {
        hash = (hash ^ static_cast<unsigned char>(std::tolower(static_cast<unsigned char>(c)))) * 16777619u;
    }
    char tag[16];
    std::snprintf(tag, sizeof tag, "%08x", static_cast<unsigned>(hash));
    return tag;
}

std::string TemporaryName(unsigned long long file, long process, int serial, const std::string& leaf,
                          const char* end = ".tmp")
{
    char name[128];
    std::snprintf(name, sizeof name, ".gld-%llx-%ld-%08x-%s%s", file, process, serial, Tag(leaf).c_str(), end);
    return name;
}

TEST_F(FileEditTest, TheNextEditRemovesTemporariesOfDeadRunsOnly)
{
    const std::string path = Path("f");
    WriteFile(path, OLD);
    const unsigned long long inode = FactsOf(path).inode;
    const pid_t gone = DeadProcess();
    const std::string dead = TemporaryName(inode, gone, 1, "f");
    const std::string deadOther = TemporaryName(inode + 1, gone, 2, "g");
    const std::string live = TemporaryName(inode, 1, 3, "f");
    const std::string ownOther = TemporaryName(inode + 1, getpid(), 4, "g");
    const std::string own = TemporaryName(inode, getpid(), 5, "f");
    // Former files moved aside: only the one of the name edited may go.
    const std::string asideOwnName = TemporaryName(inode + 2, gone, 6, "f", ".tmp.old");
    const std::string asideOtherName = TemporaryName(inode + 3, gone, 7, "g", ".tmp.old");
    for (const std::string& name : {dead, deadOther, live, ownOther, own, asideOwnName, asideOtherName}) {
        WriteFile(Path(name), "left\n");
    }
    EXPECT_EQ(EditTo(path, NEW), "saved");
    std::vector<std::string> expected = {live, ownOther, asideOtherName};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Leftovers(), expected);
}

// A run ended between the two renames of a replacement (Windows) leaves the
// name leading nowhere and the former file under its temporary name; the
// next edit or append of the name puts the former file back first.
TEST_F(FileEditTest, AFormerFileMovedAsideByADeadRunIsPutBack)
{
    const pid_t gone = DeadProcess();
    for (const bool append : {false, true}) {
        const std::string aside = TemporaryName(7, gone, 1, "f", ".tmp.old");
        WriteFile(Path(aside), OLD);
        WriteFile(Path(TemporaryName(7, gone, 1, "other", ".tmp.old")), "another file's\n");
        const std::string result = append ? AppendTo(Path("f"), "more\r\n") : EditTo(Path("f"), NEW);
        EXPECT_EQ(result, "saved");
        EXPECT_EQ(ReadFile(Path("f")), append ? OLD + "more\r\n" : NEW);
        EXPECT_EQ(Leftovers(), std::vector<std::string>{TemporaryName(7, gone, 1, "other", ".tmp.old")});
        ASSERT_EQ(unlink(Path("f").c_str()), 0);
    }
}

// The record of an interrupted append or overwrite ----------------------------

struct RecordCase {
    const char* name;
    std::string content;
    std::uint64_t former;
    std::uint64_t intended;
    // A copy of the former content of this length is made; none when empty.
    std::string copy;
    bool writerAlive;
    bool otherFile;
    std::string after;
    bool recordStays;
};

class Recovery : public FileEditTest, public ::testing::WithParamInterface<RecordCase> {};

TEST_P(Recovery, PutsTheFileBackOnlyWhenTheRecordFitsIt)
{
    const RecordCase& row = GetParam();
    const std::string path = Path("f");
    WriteFile(path, row.content);
    struct stat info;
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    std::string copy;
    if (!row.copy.empty()) {
        copy = temporary + "/galdric-f-copy.bak";
        WriteFile(copy, row.copy);
    }
    const std::string record = std::to_string(row.writerAlive ? 1 : DeadProcess()) + " " +
                               std::to_string(info.st_dev) + " " +
                               std::to_string(info.st_ino + (row.otherFile ? 1 : 0)) + " " +
                               std::to_string(row.former) + " " + std::to_string(row.intended) + " " + copy;
    ASSERT_EQ(setxattr(path.c_str(), "user.galdric.undo", record.data(), record.size(), 0), 0);
    {
        FileEdit edit;
        ASSERT_TRUE(edit.Open(path.c_str()));
    }
    EXPECT_EQ(ReadFile(path), row.after);
    char value[512];
    EXPECT_EQ(getxattr(path.c_str(), "user.galdric.undo", value, sizeof value) >= 0, row.recordStays);
    if (!row.recordStays) {
        EXPECT_EQ(Leftovers(), std::vector<std::string>{});
    }
}

const RecordCase RECORD_CASES[] = {
    {"ATornAppendIsCutBack", "old\r\nhalf a li", 5, 20, "", false, false, "old\r\n", false},
    {"AFinishedAppendStays", "old\r\nwhole line\r\n", 5, 17, "", false, false, "old\r\nwhole line\r\n", false},
    {"AFileLongerThanTheAppendMadeItStays", "old\r\nwhole line\r\nmore\r\n", 5, 17, "", false, false,
     "old\r\nwhole line\r\nmore\r\n", false},
    {"AFileShorterThanBeforeTheAppendStays", "ol", 5, 17, "", false, false, "ol", false},
    {"TheRecordOfAnotherFileIsDropped", "old\r\nhalf a li", 5, 20, "", false, true, "old\r\nhalf a li", false},
    {"TheRecordOfALiveWriterIsLeftAlone", "old\r\nhalf a li", 5, 20, "", true, false, "old\r\nhalf a li", true},
    {"ATornOverwriteIsPutBackFromTheCopy", "new content, tor", 11, 30, "old content", false, false, "old content",
     false},
    {"AnIncompleteCopyMeansTheOverwriteHadNotStarted", "old content", 11, 30, "old co", false, false, "old content",
     false},
};

INSTANTIATE_TEST_SUITE_P(Records, Recovery, ::testing::ValuesIn(RECORD_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
