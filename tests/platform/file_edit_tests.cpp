// Editing one file: what is refused before anything is read, what an edit
// keeps of the file (its identity where renaming would lose it, its owner,
// mode, ACL and attributes), a name re-pointed under an edit, the failures
// of the system along the way, the lock, and what dead runs left behind.
#include "tests/platform/file_edit_test_support.h"

#include "platform/file_edit_testing.h"
#include "tests/platform/journal_records.h"
#include "tests/platform/test_system.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <set>
#include <string>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>

namespace {

// The two contents most cases edit between: 18 bytes before, 27 after, with CRLF line ends. They
// differ in length and in the first line, so a partly written file matches neither.
const std::string OLD = "key=old\r\nother=1\r\n";
const std::string NEW = "key=new\r\nother=1\r\nadded=2\r\n";

// Refused before reading, and never waited on -----------------------------

struct NotRegularCase {
    // Becomes the test's suffix, so it must be unique in the table and made of characters
    // GoogleTest accepts. The test body also compares it with "AFifoWithAWriter", so renaming that
    // row would drop its check of the FIFO's data.
    const char* name;
    // Lays out the thing to edit and returns its path. An empty string means the setup failed,
    // which the test turns into a failure before it tries any edit.
    std::function<std::string(const std::string& folder)> make;
};

class NotRegular : public FileEditTest, public ::testing::WithParamInterface<NotRegularCase> {};

// Runs an edit and an append on the same path in children limited to 5 seconds each, and expects
// both to refuse within 2 seconds together. The edit reports the refusal as Unreadable and the
// append as NotSaved, since an append has no reading stage to fail.
TEST_P(NotRegular, IsRefusedWithoutWaitingOrReading)
{
    const std::string path = GetParam().make(folder);
    ASSERT_FALSE(path.empty());
    // A FIFO that holds data: an edit that read it would drain it.
    int fifo = -1;
    struct stat info;
    if (lstat(path.c_str(), &info) == 0 && S_ISFIFO(info.st_mode) && std::string(GetParam().name) == "AFifoWithAWriter") {
        // On Linux, opening a FIFO for reading and writing returns at once without a peer, and
        // this one descriptor then stands for both ends. It stays open during the edits, because
        // data in a FIFO is lost once its last descriptor closes.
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
        // All four bytes must still be there. The descriptor is non-blocking, so a drained FIFO
        // makes this read fail at once instead of hanging the test. The buffer is zeroed and
        // larger than the data, which leaves it terminated for the string comparison.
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
         // Binding is what creates the name in the folder, and closing the socket afterwards
         // doesn't remove it. The path therefore still leads to a socket when the edit runs.
         const bool bound = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
         close(fd);
         return bound ? path : std::string();
     }},
    {"ADeviceBehindALink",
     [](const std::string& folder) {
         const std::string path = folder + "/null";
         // The link itself is harmless to open by type; what counts is the character device it
         // leads to, so the check for a regular file has to look at the target and not at the
         // link.
         return symlink("/dev/null", path.c_str()) == 0 ? path : std::string();
     }},
};

INSTANTIATE_TEST_SUITE_P(Files, NotRegular, ::testing::ValuesIn(NOT_REGULAR_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(FileEditTest, AMissingFileIsUnreadableAndNotCreated)
{
    EXPECT_EQ(EditTo(Path("missing"), NEW), "Unreadable: No such file or directory");
    // The three folders listed are the fixture's own. The exact comparison would show a created
    // "missing" as well as a temporary under a name that Leftovers doesn't look for.
    EXPECT_EQ(Entries(folder), (std::vector<std::string>{"state", "state-tester", "tmp"}));
}

// What an edit keeps ---------------------------------------------------------

struct KeepCase {
    const char* name;
    // Runs the edit in the child as TesterId(). Under root that is another user, so permissions
    // count; elsewhere it is the user who runs the tests anyway.
    bool asTester;
    bool needsRoot;
    // Makes the file and returns the name to edit.
    std::function<std::string(FileEditTest& test)> make;
    // The file stays the same file (overwritten in place) rather than being
    // replaced by a new one of the same name, owner, mode and ACL.
    bool inPlace;
    // Runs last, after the common checks, for what only this row can see. It may be null, which
    // the test checks before the call.
    std::function<void(FileEditTest& test)> alsoCheck;
};

// Adds the file and folder makers the rows use. The rows receive a FileEditTest& and cast it down
// to Keeps&, which is valid only because the test passes itself; the table can't be used with
// another fixture.
class Keeps : public FileEditTest, public ::testing::WithParamInterface<KeepCase> {
public:
    // Writes OLD first and sets mode and owner afterwards, so the umask has no say in the mode and
    // a mode without write permission doesn't hinder the writing. The group gets the same number
    // as the owner. Failures are recorded with EXPECT, as ASSERT can't be used in a function that
    // returns a value; the test stops on them through HasFailure().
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

// Takes the facts of the file, edits it in a child, takes them again and compares. The rows state
// only whether the inode stays; links, mode, owner, group, ACL and attributes must be equal in
// both kinds of save.
TEST_P(Keeps, TheFileAsItWas)
{
    const KeepCase& row = GetParam();
    if (row.needsRoot) {
        REQUIRE_ROOT();
    }
    if (Shell("command -v setfacl") == "exit 1") {
        SKIP_OUTSIDE_CI("setfacl is missing (package acl)");
    }
    const std::string path = row.make(*this);
    // The makers only record their failures, so this is where a broken setup ends the case, before
    // it can be mistaken for a wrong edit.
    ASSERT_FALSE(HasFailure());
    const FileFacts before = FactsOf(path);
    ASSERT_NE(before.inode, 0u);
    EXPECT_EQ(InChild([&] { return EditTo(path, NEW); }, row.asTester), "saved");
    EXPECT_EQ(ReadFile(path), NEW);
    const FileFacts after = FactsOf(path);
    // A rename needs the old and the new file to exist at the same time on one file system, so a
    // replaced file can't have the old inode number. Equal numbers therefore mean an overwrite in
    // place, and the row says which is expected.
    EXPECT_EQ(after.inode == before.inode, row.inPlace);
    EXPECT_EQ(after.links, before.links);
    EXPECT_EQ(after.mode, before.mode);
    EXPECT_EQ(after.owner, before.owner);
    EXPECT_EQ(after.group, before.group);
    EXPECT_EQ(after.acl, before.acl);
    EXPECT_EQ(after.attributes, before.attributes);
    // Leftovers have to be looked for beside the real file. For the row with a symbolic link, the
    // name is "link" but the folder searched is "real", where the target lies. With a null buffer,
    // realpath allocates the result, hence the free below.
    char* real = realpath(path.c_str(), nullptr);
    ASSERT_NE(real, nullptr);
    const std::string where = std::string(real).substr(0, std::string(real).rfind('/'));
    std::free(real);
    EXPECT_EQ(Leftovers(where), std::vector<std::string>{});
    if (row.alsoCheck) {
        row.alsoCheck(*this);
    }
}

// Rows with inPlace true are those where a new file under the name would lose something or can't
// be put there: a second link, a folder closed to the user, an owner the user can't give away, a
// mount. The names of 240 and 255 bytes approach and reach the Linux limit for one name, so a
// temporary name made by adding to the file's name would be too long.
const KeepCase KEEP_CASES[] = {
    {"APlainFileIsReplacedByRename", false, false,
     [](FileEditTest& test) { return static_cast<Keeps&>(test).MakeFile("f", 0640, geteuid()); }, false, nullptr},
    {"TheUsersOwnFileIsReplacedByRename", true, false,
     [](FileEditTest& test) {
         auto& keeps = static_cast<Keeps&>(test);
         // A rename needs write permission on the folder, so the tester gets one of their own.
         // Without it this row would turn into an overwrite in place.
         keeps.MakeFolder("own", TesterId());
         return keeps.MakeFile("own/f", 0600, TesterId());
     },
     false, nullptr},
    {"AHardLinkedFileIsOverwrittenAndEveryLinkSeesIt", false, false,
     [](FileEditTest& test) {
         const std::string path = static_cast<Keeps&>(test).MakeFile("f", 0644, geteuid());
         // The second name leads to the same inode. If the edit renamed a new file over "f",
         // "f.other" would keep OLD and the link count of "f" would drop from 2 to 1.
         EXPECT_EQ(link(path.c_str(), (path + ".other").c_str()), 0);
         return path;
     },
     true, [](FileEditTest& test) { EXPECT_EQ(ReadFile(test.folder + "/f.other"), NEW); }},
    {"AFileInAFolderTheUserMayNotWriteIsOverwritten", true, false,
     [](FileEditTest& test) {
         auto& keeps = static_cast<Keeps&>(test);
         const std::string folder = keeps.MakeFolder("readonly", TesterId());
         const std::string path = keeps.MakeFile("readonly/f", 0644, TesterId());
         // The folder is closed only once the file is in it; done earlier, a run without root
         // couldn't create the file. The tester still owns the file and may write its content, but
         // can't add or rename names beside it.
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
         // The entries use plain numbers, so no such user or group has to exist. setfacl prints
         // nothing when it succeeds, hence the comparison with an empty string.
         EXPECT_EQ(Shell("setfacl -m u:4242:rw,g:4243:r '" + path + "'"), "");
         return path;
     },
     false, nullptr},
    {"AnAclThatLetsTheUserWriteAnotherOwnersFile", true, true,
     [](FileEditTest& test) {
         const std::string path = static_cast<Keeps&>(test).MakeFile("f", 0640, 0);
         // Mode 0640 with owner root gives the tester nothing; only this entry lets them write.
         // setfacl also recalculates the mask to rw, which stat shows as group bits, so the mode
         // reads 0660 from here on. The facts are taken after this step, so both sides of the
         // comparison include it.
         EXPECT_EQ(Shell("setfacl -m u:" + std::to_string(TesterId()) + ":rw '" + path + "'"), "");
         return path;
     },
     true, nullptr},
    {"AFoldersDefaultAclIsNotAddedToTheFile", false, false,
     [](FileEditTest& test) {
         auto& keeps = static_cast<Keeps&>(test);
         const std::string folder = keeps.MakeFolder("inherits", geteuid());
         const std::string path = keeps.MakeFile("inherits/f", 0644, geteuid());
         // Set on the folder after the file was made, so the file itself doesn't have the entry. A
         // new file created in this folder inherits it, and the comparison of the ACLs fails
         // unless the edit takes it off again.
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
         // The target is relative and is resolved from the link's own folder, not from the working
         // directory of the process.
         EXPECT_EQ(symlink("real/f", test.Path("link").c_str()), 0);
         return test.Path("link");
     },
     false,
     [](FileEditTest& test) {
         struct stat info;
         // lstat looks at the link itself. With stat the check would see the target and fail even
         // when the link is intact.
         ASSERT_EQ(lstat(test.Path("link").c_str(), &info), 0);
         EXPECT_TRUE(S_ISLNK(info.st_mode));
         EXPECT_EQ(Entries(test.Path("real")), std::vector<std::string>{"f"});
     }},
    {"ABindMountedFileIsOverwritten", false, true,
     [](FileEditTest& test) {
         auto& keeps = static_cast<Keeps&>(test);
         keeps.MakeFile("source", 0644, geteuid());
         const std::string path = keeps.MakeFile("f", 0644, geteuid());
         // Mounts "source" over "f", so the name shows the other file's inode. Linux refuses a
         // rename onto a mount point with EBUSY, which leaves overwriting as the only way to save
         // under this name.
         EXPECT_EQ(mount(test.Path("source").c_str(), path.c_str(), nullptr, MS_BIND, nullptr), 0);
         return path;
     },
     true,
     [](FileEditTest& test) {
         // Unmounted first, because a name that is a mount point can't be unlinked when the folder
         // is cleared. Reading "source" then proves that the write went through the mount and not
         // into the file hidden beneath it.
         EXPECT_EQ(umount2(test.Path("f").c_str(), 0), 0);
         EXPECT_EQ(ReadFile(test.Path("source")), NEW);
     }},
};

INSTANTIATE_TEST_SUITE_P(Files, Keeps, ::testing::ValuesIn(KEEP_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// Replacing a name asks for write permission on the folder and not on the file, so an edit by
// rename could get round a mode of 0444. The case expects the read to work, the save to be
// refused, and content and inode to stay.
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
                      // The child has its own copy of the variable, so what it read can reach the
                      // test only inside the returned string. The expected value is OLD followed
                      // directly by the outcome.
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
    // Changes what the name leads to. It runs after the new content has been handed to Write and
    // before Commit, which is the moment the table is about.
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
        // lstat keeps links out of the list: they are neither followed nor reported, so a file
        // reached through a folder link isn't listed twice. A name that is gone by now is skipped.
        if (lstat(path.c_str(), &info) != 0) {
            continue;
        }
        if (S_ISDIR(info.st_mode)) {
            for (auto& inner : Contents(path)) {
                // Names from a subfolder get its name in front, as in "one/f", so files of the
                // same name in two folders stay apart in the comparison.
                contents.emplace_back(name + "/" + inner.first, inner.second);
            }
        } else if (S_ISREG(info.st_mode)) {
            contents.emplace_back(name, ReadFile(path));
        }
    }
    return contents;
}

// Opens, reads and writes as a normal edit would, then re-points the name and commits. Commit must
// answer Moved and change no regular file anywhere below the fixture's folder. The edit object is
// still alive when leftovers are checked, so Commit itself has to clear them, not the destructor.
TEST_P(Race, IsRefusedAndNothingIsWrittenAcross)
{
    const std::string path = GetParam().make(*this);
    FileEdit edit;
    ASSERT_TRUE(edit.Open(path.c_str())) << edit.Error().reason;
    char buffer[256];
    // Reads up to the end and throws the content away. The loop has no body because the call in
    // the condition does the work.
    while (edit.Read(buffer, sizeof buffer) > 0) {
    }
    ASSERT_TRUE(edit.Write(NEW.data(), NEW.size()));
    GetParam().repoint(*this);
    // Taken after the re-pointing, so the other party's change counts as the state to keep. Taken
    // earlier, the comparison would fail on that change instead of on something the edit wrote.
    const auto before = Contents(folder);
    EXPECT_EQ(Describe(edit.Commit(), edit.Error()), "Moved");
    EXPECT_EQ(Contents(folder), before);
    EXPECT_EQ(Leftovers(), std::vector<std::string>{});
}

void Replace(const std::string& from, const std::string& to)
{
    // rename swaps the name in one step, so there is no moment when it leads nowhere. The rows
    // make the new link or file under another name first, because symlink fails on a name that
    // already exists.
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
         // Here the last part of the name, "f", isn't a link; the folder above it is. Both "one/f"
         // and "two/f" exist, so the name still opens a regular file after the change, and only
         // its identity tells that it is a different one.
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
         // With two links the edit would overwrite in place. After the replacement the opened
         // inode lives on as "a2" only, while "a" is a stranger's file, and neither of them may
         // receive the new content.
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
    // Mounting needs root, so the requirement is checked first. The object is local to the test
    // body and is destroyed before TearDown runs.
    Mount disk = Mount::Tmpfs(Path("disk"), "64k");
    ASSERT_TRUE(disk.Mounted());
    const std::string path = Path("disk/f");
    const std::string before = Lines(1000);
    WriteFile(path, before);
    // The disk has 65536 bytes. The old content takes 1000 lines of 40 bytes, 40000 in all, and
    // the new one needs 80000, which wouldn't fit even on an empty disk. The fill 'y' makes any
    // new line in the old file visible.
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
                  // By default this signal ends the process when a write goes past the limit. When
                  // it is ignored, the write fails with EFBIG instead, which is the "File too
                  // large" expected below.
                  std::signal(SIGXFSZ, SIG_IGN);
                  rlimit limit{4096, 4096};
                  // The limit of 4096 bytes lies between the old content, 10 lines or 400 bytes,
                  // and the new one, 200 lines or 8000 bytes. It is set inside the child because a
                  // lowered hard limit can't be raised again without privilege and would stay with
                  // the test process.
                  setrlimit(RLIMIT_FSIZE, &limit);
                  return EditTo(path, Lines(200));
              }),
              "NotSaved: File too large");
    EXPECT_EQ(ReadFile(path), before);
    EXPECT_EQ(Leftovers(), std::vector<std::string>{});
}

// A shut-down file system fails everything with EIO; the test's system
// shuts it down right after the step the case is about.
std::string EditShuttingDownAfter(const Mount& disk, const std::string& step, const std::string& path)
{
    // Declared before the edit, and so destroyed after it: the edit may still take steps on this
    // system while it is being destroyed, and the callback refers to the local variables here.
    TestSystem system;
    bool shut = false;
    system.after = [&](const std::string& taken) {
        // The flag limits the shutdown to the first step of that name; a later step with the same
        // name doesn't trigger it again.
        if (!shut && taken == step) {
            disk.Shutdown();
            shut = true;
        }
    };
    FileEdit edit(EDIT_LOCK_WAIT_MS, system);
    return EditWith(edit, path, NEW);
}

TEST_F(FileEditTest, AFolderThatCannotBeFlushedAfterTheRenameLeavesTheSaveUnconfirmed)
{
    REQUIRE_ROOT();
    Mount disk = Mount::Ext4(Path("disk"), Path("disk.img"));
    ASSERT_TRUE(disk.Mounted());
    const std::string path = Path("disk/f");
    WriteFile(path, OLD);
    // The name already leads to the new file when the disk goes down, but the flush of the folder
    // that would make this last has failed. Neither "saved" nor "NotSaved" would be true, hence
    // the third outcome.
    EXPECT_EQ(EditShuttingDownAfter(disk, "RenameOver", path), "Unconfirmed: Input/output error");
}

// The journal is elsewhere, so the copy survives the disk.
TEST_F(FileEditTest, AnOverwriteThatCannotBeUndoneNamesTheCopyOfTheFormerContent)
{
    REQUIRE_ROOT();
    Mount disk = Mount::Ext4(Path("disk"), Path("disk.img"));
    ASSERT_TRUE(disk.Mounted());
    const std::string path = Path("disk/f");
    WriteFile(path, OLD);
    // A second link forces the overwrite in place, the kind of save that needs a copy of the
    // former content.
    ASSERT_EQ(link(path.c_str(), Path("disk/g").c_str()), 0);
    // The only flush of a folder in an overwrite: the journal's, once the
    // record says the overwrite has started.
    const std::string result = EditShuttingDownAfter(disk, "SyncFolder", path);
    // The copy's own name can't be predicted, so only the text up to the journal folder is
    // compared. What follows "kept=", five characters on, is then used as a path, which proves
    // that the message leads to a readable copy with the whole former content.
    const std::string prefix = "NotSaved: Input/output error kept=" + journal + "/";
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
    // The second name makes this an overwrite in place. A failure then has to be undone by writing
    // the old content back, as there is no untouched original to fall back on.
    ASSERT_EQ(link(path.c_str(), Path("disk/g").c_str()), 0);
    const ino_t inode = FactsOf(path).inode;
    // The new content fits in the temporary folder but not on the disk.
    EXPECT_EQ(EditTo(path, Lines(6000, 40, 'y')), "NotSaved: No space left on device");
    EXPECT_EQ(ReadFile(path), before);
    // The same inode shows that the content was put back into the file itself, so the other link
    // sees it too. The empty attributes show that no user.* attribute is left on the file from the
    // attempt.
    EXPECT_EQ(FactsOf(path).inode, inode);
    EXPECT_EQ(FactsOf(path).attributes, "");
    EXPECT_EQ(Leftovers(Path("disk")), std::vector<std::string>{});
}

// Another program that appends while a hard-linked file is overwritten in
// place keeps its lines behind the new content, whether that is longer or
// shorter than the former one; one that appended since the edit read the
// file is noticed at the last look.
TEST_F(FileEditTest, AnOverwriteInPlaceKeepsWhatAnotherProgramAppends)
{
    struct Row {
        const char* name;
        std::string content;
        // The other program appends after the first `step` that follows
        // `from`: the first write of the overwrite, once the record says it
        // started, or the flush of the copy, once the record was made.
        std::string from;
        std::string step;
        std::string result;
        bool kept;
    };
    const Row rows[] = {
        {"shorter, during the overwrite", Lines(10), "SyncFolder", "WriteAt", "saved", true},
        {"longer, during the overwrite", Lines(200), "SyncFolder", "WriteAt", "saved", true},
        {"during the copy", Lines(10), "CreateNamed", "Sync", "Changed", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string path = Path("f");
        WriteFile(path, Lines(100, 40, 'o'));
        ASSERT_EQ(link(path.c_str(), Path("g").c_str()), 0);
        TestSystem system;
        bool started = false;
        bool appended = false;
        system.after = [&](const std::string& step) {
            if (started && !appended && step == row.step) {
                appended = true;
                const int fd = open(path.c_str(), O_WRONLY | O_APPEND);
                EXPECT_EQ(write(fd, "logged\r\n", 8), 8);
                close(fd);
            }
            started = started || step == row.from;
        };
        FileEdit edit(EDIT_LOCK_WAIT_MS, system);
        EXPECT_EQ(EditWith(edit, path, row.content), row.result);
        EXPECT_TRUE(appended);
        EXPECT_TRUE(ReadFile(path) == (row.kept ? row.content : Lines(100, 40, 'o')) + "logged\r\n");
        EXPECT_TRUE(ReadFile(Path("g")) == ReadFile(path));
        EXPECT_EQ(Entries(journal), std::vector<std::string>{});
        ASSERT_EQ(unlink(Path("g").c_str()), 0);
    }
}

// The lock -------------------------------------------------------------------

TEST_F(FileEditTest, AnEditOrAppendWaitsBoundedlyForAnotherEditThenLeavesTheFile)
{
    const std::string path = Path("f");
    WriteFile(path, OLD);
    FileEdit holder;
    ASSERT_TRUE(holder.Open(path.c_str()));
    const auto start = std::chrono::steady_clock::now();
    // One child makes both attempts in turn, each with a wait of 300 ms. Together they must take
    // at least 600 ms, which shows that each really waited, and less than 3 seconds, which shows
    // that the wait ends.
    EXPECT_EQ(InChild([&] { return EditTo(path, NEW, nullptr, 300) + "|" + AppendTo(path, NEW, 300); }),
              "Busy: Resource temporarily unavailable|Busy: Resource temporarily unavailable");
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(600));
    EXPECT_LT(waited, std::chrono::seconds(3));
    EXPECT_EQ(ReadFile(path), OLD);
}

// The child starts while the first edit holds the lock and gets it only after the commit about 200
// ms later. Had it read before waiting, it would return OLD, and its save would silently drop the
// first edit's change.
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
    // The thread uses the first edit by reference, so it must end before that goes out of scope.
    // Destroying a std::thread that wasn't joined would also end the whole process.
    commit.join();
    EXPECT_EQ(ReadFile(path), "second\r\n");
}

// A second command in the same process, run from the message loop of a
// prompt of the first, would wait for its own thread.
TEST_F(FileEditTest, AFileThisProcessHoldsIsRefusedAtOnceByAnyName)
{
    const std::string path = Path("f");
    WriteFile(path, OLD);
    ASSERT_EQ(symlink("f", Path("link").c_str()), 0);
    auto first = std::make_unique<FileEdit>();
    ASSERT_TRUE(first->Open(path.c_str()));
    const auto start = std::chrono::steady_clock::now();
    // No wait is passed, so the default applies. The limit of one second below shows that the
    // refusal comes at once, and not when a wait runs out. The link shows that the file is
    // recognised by identity and not by the text of its name.
    EXPECT_EQ(EditTo(path, NEW), "HeldHere");
    EXPECT_EQ(EditTo(Path("link"), NEW), "HeldHere");
    EXPECT_EQ(AppendTo(path, NEW), "HeldHere");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_EQ(ReadFile(path), OLD);
    // The holder is the process, not the thread: a second thread gets the same answer as the
    // thread that opened the file.
    std::thread other([&] { EXPECT_EQ(EditTo(path, NEW, nullptr, 200), "HeldHere"); });
    other.join();
    // Another process waits for the lock.
    EXPECT_EQ(InChild([&] { return EditTo(path, NEW, nullptr, 200); }), "Busy: Resource temporarily unavailable");
    // Destroying the edit without a commit lets the file go, after which the same process can edit
    // it again. The unique_ptr is there so that this can happen in the middle of the test.
    first.reset();
    EXPECT_EQ(EditTo(path, NEW), "saved");
}

// Leftovers of dead runs ------------------------------------------------------

// A dead run's named temporary is found from the file it was made for: the
// next edit of that file takes the name back; other names stay.
TEST_F(FileEditTest, TheNextEditOfAFileTakesBackTheTemporaryADeadRunLeftForIt)
{
    const std::string path = Path("f");
    WriteFile(path, OLD);
    char own[64];
    char other[64];
    // The name carries the file's inode number in hexadecimal: inode 4660 gives ".gld-1234.tmp".
    // The second name uses the next number and so belongs to some other file; it must stay, as
    // must the user's own dot-file.
    std::snprintf(own, sizeof own, ".gld-%llx.tmp", static_cast<unsigned long long>(FactsOf(path).inode));
    std::snprintf(other, sizeof other, ".gld-%llx.tmp", static_cast<unsigned long long>(FactsOf(path).inode + 1));
    WriteFile(Path(own), "left by a dead run\n");
    WriteFile(Path(other), "another file's\n");
    WriteFile(Path(".hidden"), "the user's\n");
    EXPECT_EQ(EditTo(path, NEW), "saved");
    EXPECT_EQ(ReadFile(path), NEW);
    EXPECT_EQ(Leftovers(), (std::vector<std::string>{other, ".hidden"}));
}

// A file may itself bear the name that a dead run's temporary of it would
// have, under that name alone or beside another; it is edited and appended
// to, never removed for its name.
TEST_F(FileEditTest, AFileNamedAsItsOwnTemporaryIsEditedNotRemoved)
{
    for (const bool secondName : {false, true}) {
        const std::string path = Path("f");
        WriteFile(path, OLD);
        char own[64];
        std::snprintf(own, sizeof own, ".gld-%llx.tmp", static_cast<unsigned long long>(FactsOf(path).inode));
        const std::string named = Path(own);
        ASSERT_EQ(secondName ? link(path.c_str(), named.c_str()) : rename(path.c_str(), named.c_str()), 0);
        EXPECT_EQ(AppendTo(named, "more\r\n"), "saved") << secondName;
        EXPECT_EQ(ReadFile(named), OLD + "more\r\n") << secondName;
        EXPECT_EQ(EditTo(secondName ? path : named, NEW), "saved") << secondName;
        EXPECT_EQ(ReadFile(named), NEW) << secondName;
        EXPECT_EQ(Leftovers(), std::vector<std::string>{own}) << secondName;
        unlink(named.c_str());
        unlink(path.c_str());
    }
}

// An opening never opens what the name led to before it was looked at: a
// name flipped between a regular file and a FIFO while edits and appends
// open it is never opened as the FIFO (inotify sees every opening of it).
TEST_F(FileEditTest, ANameFlippedToAFifoIsNeverOpenedAsTheFifo)
{
    const std::string path = Path("f");
    const std::string fifo = Path("fifo");
    const std::string regular = Path("regular");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    WriteFile(regular, OLD);
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, fifo.c_str(), IN_OPEN), 0);
    std::atomic<bool> stop{false};
    std::thread flipper([&] {
        for (int i = 0; !stop; ++i) {
            const std::string next = Path("next");
            symlink(i % 2 == 0 ? fifo.c_str() : regular.c_str(), next.c_str());
            rename(next.c_str(), path.c_str());
        }
    });
    for (int i = 0; i < 300; ++i) {
        if (i % 2 == 0) {
            AppendTo(path, "x\r\n", 0);
        } else {
            FileEdit edit(0);
            edit.Open(path.c_str());
        }
    }
    stop = true;
    flipper.join();
    char events[4096];
    EXPECT_LE(read(watch, events, sizeof events), 0) << "the FIFO was opened";
    close(watch);
}

// The tag of a name: FNV-1a (32 bits) of it in lower case.
std::string Tag(const std::string& leaf)
{
    // For "f", byte 0x66, the basis 811c9dc5 becomes 811c9da3 after the XOR and e30c2799 after the
    // multiplication, so the file set aside is ".gld-e30c2799.old". The arithmetic relies on
    // 32-bit unsigned wrapping. The casts to unsigned char keep bytes above 127 from being
    // negative, which tolower doesn't allow.
    std::uint32_t hash = 2166136261u;
    for (const char c : leaf) {
        hash = (hash ^ static_cast<unsigned char>(std::tolower(static_cast<unsigned char>(c)))) * 16777619u;
    }
    char tag[16];
    std::snprintf(tag, sizeof tag, "%08x", static_cast<unsigned>(hash));
    return tag;
}

// What a replacement (Windows) leaves aside, found by the next edit or
// append of the name under the name lock; the system here takes that lock
// as Windows does. An aside file is named for the new file it gave way to:
// while the name leads to that file it is a leftover; otherwise it holds
// the file's only copy (a run ended between the two renames, or another
// program made a file of that name in that moment) and goes back, with
// what the other program wrote after it.
struct AsideCase {
    const char* name;
    // What the name holds when the edit starts: nothing (empty), the
    // aside's new file, or another program's file with this content.
    std::string named;
    bool namedIsNewFile;
    // What the edit reads, and the outcome.
    std::string read;
    std::string said;
};

const std::string ANOTHER_ASIDE = ".gld-" + Tag("other") + "-1.old";

TEST_F(FileEditTest, WhatAReplacementLeftAsideIsPutBackOrRemovedByWhatItNames)
{
    const AsideCase cases[] = {
        {"a name that leads nowhere gets the former file back", "", false, OLD, "saved"},
        {"a name that leads to the new file: the former file is a leftover", NEW, true, NEW, "saved"},
        {"a name another program gave a file of its own: the former file goes back, its lines after",
         "logged\r\n", false, OLD + "logged\r\n", "saved"},
    };
    TestSystem system;
    system.nameLocked = true;
    for (const AsideCase& c : cases) {
        for (const bool append : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (append ? ", append" : ", edit"));
            std::uint64_t made = 0x5eed;
            if (!c.named.empty()) {
                WriteFile(Path("f"), c.named);
                made = c.namedIsNewFile ? FactsOf(Path("f")).inode : FactsOf(Path("f")).inode + 1;
            }
            char aside[64];
            std::snprintf(aside, sizeof aside, ".gld-%s-%llx.old", Tag("f").c_str(), static_cast<unsigned long long>(made));
            WriteFile(Path(aside), OLD);
            WriteFile(Path(ANOTHER_ASIDE), "another file's\n");
            EditError error;
            FileEdit edit(EDIT_LOCK_WAIT_MS, system);
            std::string read;
            const std::string result =
                append ? Describe(AppendToFile(Path("f").c_str(), "more\r\n", 6, error, EDIT_LOCK_WAIT_MS, system),
                                  error)
                       : EditWith(edit, Path("f"), NEW, &read);
            EXPECT_EQ(result, c.said);
            EXPECT_EQ(ReadFile(Path("f")), append ? c.read + "more\r\n" : NEW);
            if (!append) {
                EXPECT_EQ(read, c.read);
            }
            EXPECT_EQ(Leftovers(), std::vector<std::string>{ANOTHER_ASIDE});
            ASSERT_EQ(unlink(Path("f").c_str()), 0);
        }
    }
}

// An aside file that cannot get its name back (here a folder has taken it)
// is kept, and the edit names it instead of going on without it.
TEST_F(FileEditTest, AnAsideFileThatCannotBePutBackIsNamedAndKept)
{
    TestSystem system;
    system.nameLocked = true;
    const std::string aside = ".gld-" + Tag("f") + "-5eed.old";
    WriteFile(Path(aside), OLD);
    ASSERT_EQ(mkdir(Path("f").c_str(), 0700), 0);
    for (const bool append : {false, true}) {
        SCOPED_TRACE(append ? "append" : "edit");
        EditError error;
        FileEdit edit(EDIT_LOCK_WAIT_MS, system);
        const std::string result =
            append ? Describe(AppendToFile(Path("f").c_str(), "more\r\n", 6, error, EDIT_LOCK_WAIT_MS, system), error)
                   : EditWith(edit, Path("f"), NEW);
        EXPECT_EQ(result, "NotSaved: Is a directory kept=" + Path(aside));
        EXPECT_EQ(ReadFile(Path(aside)), OLD);
    }
    ASSERT_EQ(rmdir(Path("f").c_str()), 0);
}

// The sums a record holds are compared with sums of the file read in other
// pieces: a sum is the same however the bytes are handed over, and one bit
// changed anywhere (the last byte of an unfinished word too) changes it.
TEST(JournalSums, DependOnTheBytesAloneAndOnEveryOne)
{
    const std::string content = Lines(3, 37);
    journal::Sum whole;
    whole.Add(content.data(), content.size());
    for (const std::size_t piece : {1u, 3u, 7u, 8u, 9u, 64u}) {
        journal::Sum pieces;
        for (std::size_t at = 0; at < content.size(); at += piece) {
            pieces.Add(content.data() + at, std::min(piece, content.size() - at));
        }
        EXPECT_EQ(pieces.Value(), whole.Value()) << piece;
    }
    for (const std::size_t at : {std::size_t(0), std::size_t(7), std::size_t(8), content.size() - 1}) {
        for (const int bit : {0, 7}) {
            std::string changed = content;
            changed[at] = static_cast<char>(changed[at] ^ (1 << bit));
            journal::Sum other;
            other.Add(changed.data(), changed.size());
            EXPECT_NE(other.Value(), whole.Value()) << at << " " << bit;
        }
    }
    journal::Sum longer;
    longer.Add((content + '\0').data(), content.size() + 1);
    EXPECT_NE(longer.Value(), whole.Value());
}

// The journal: records of runs cut short, and what else may be found --------

// What a case lays out: the file (content TORN or as the row says), the
// victim's journal, and a secret of the victim's outside the journal that
// a forged record would have copied into the file or deleted.
struct Scene {
    std::string path;
    std::string journal;
    std::string secret;
    uid_t victim = 0;
    std::string key;
    struct stat file = {};
    file_system::Stamp stamp;

    // The record of a step from former bytes towards intended ones (an
    // overwrite's new content, an append's block), its copy of copied.
    RecordFields Fields(const std::string& status, const std::string& kind, std::uint64_t former,
                        const std::string& intended, const std::string& copy, const std::string& copied) const
    {
        RecordFields fields;
        fields.status = status;
        fields.kind = kind;
        fields.identity = {static_cast<std::uint64_t>(file.st_dev), static_cast<std::uint64_t>(file.st_ino)};
        fields.stamp = stamp;
        fields.former = former;
        fields.intended = intended;
        fields.copy = copy;
        fields.copied = copied;
        return fields;
    }
    std::string Record(const std::string& status, const std::string& kind, std::uint64_t former,
                       const std::string& intended, const std::string& copy,
                       const std::string& copied = std::string()) const
    {
        return RecordText(Fields(status, kind, former, intended, copy, copied));
    }
    std::string CopyName() const { return key + "-0123456789abcdef.copy"; }
    // An entry of the journal, the victim's and 0600 unless told otherwise.
    void Entry(const std::string& name, const std::string& content, mode_t mode = 0600) const
    {
        Entry(name, content, mode, victim);
    }
    void Entry(const std::string& name, const std::string& content, mode_t mode, uid_t owner) const
    {
        WriteFile(journal + "/" + name, content);
        EXPECT_EQ(chmod((journal + "/" + name).c_str(), mode), 0);
        EXPECT_EQ(chown((journal + "/" + name).c_str(), owner, owner), 0);
    }
    void Overwrite(const std::string& status = "started") const;
    void Append() const;
};

// An overwrite from FORMER to INTENDED cut short after INTENDED was
// written (a write is cut only at a page, and this one is shorter) leaves
// TORN; an append of APPENDED to BASE cut at the first page leaves
// HALF_APPENDED.
const std::string FORMER = "old content, which is longer";
const std::string INTENDED = "new content";
const std::string TORN = INTENDED + FORMER.substr(INTENDED.size());
const std::string BASE = Lines(100);
const std::string APPENDED = Lines(5, 40, 'a');
const std::string HALF_APPENDED = BASE + APPENDED.substr(0, 4096 - BASE.size());

void Scene::Overwrite(const std::string& status) const
{
    Entry(key + ".record", Record(status, "overwrite", FORMER.size(), INTENDED, CopyName(), FORMER));
}

void Scene::Append() const
{
    Entry(key + ".record", Record("started", "append", BASE.size(), APPENDED, "-"));
}

const std::string SECRET = "the victim's secret\n";

struct JournalCase {
    const char* name;
    std::string content;
    std::function<void(const Scene& scene)> make;
    std::string after;
    // What the edit says: "saved", with " interrupted" and what was kept.
    std::string result;
    // Names left in the journal.
    std::vector<std::string> journalAfter;
};

// Whose journal the case uses: that of the user running the tests, or the tester's, with the edit
// then run as the tester. Each row is run both ways.
enum class Victim { TheUser, AnotherUser };

class Journal : public FileEditTest, public ::testing::WithParamInterface<std::tuple<JournalCase, Victim>> {};

TEST_P(Journal, OnlyWhatTheJournalHoldsIsTrustedAndNothingElseIsReadOrRemoved)
{
    const JournalCase& row = std::get<0>(GetParam());
    const bool asTester = std::get<1>(GetParam()) == Victim::AnotherUser;
    if (asTester || std::string(row.name).find("AnotherUser") != std::string::npos) {
        REQUIRE_ROOT();
    }
    Scene scene;
    scene.victim = asTester ? TesterId() : geteuid();
    scene.path = Path("f");
    scene.secret = Path("secret");
    scene.journal = (asTester ? state + "-tester" : state) + "/galdric";
    ASSERT_EQ(mkdir(scene.journal.c_str(), 0700), 0);
    ASSERT_EQ(chown(scene.journal.c_str(), scene.victim, scene.victim), 0);
    WriteFile(scene.secret, SECRET);
    ASSERT_EQ(chmod(scene.secret.c_str(), 0600), 0);
    ASSERT_EQ(chown(scene.secret.c_str(), scene.victim, scene.victim), 0);
    // The file is the victim's and the attacker's group may write it.
    WriteFile(scene.path, row.content);
    ASSERT_EQ(chmod(scene.path.c_str(), 0664), 0);
    if (geteuid() == 0) {
        ASSERT_EQ(chown(scene.path.c_str(), scene.victim, TesterId() + 1), 0);
    }
    ASSERT_EQ(stat(scene.path.c_str(), &scene.file), 0);
    {
        const int fd = open(scene.path.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        const file_system::Handle handle(fd);
        ASSERT_TRUE(file_system::NativeSystem().StampOf(handle, scene.stamp));
    }
    char key[40];
    std::snprintf(key, sizeof key, "%016llx-%016llx", static_cast<unsigned long long>(scene.file.st_dev),
                  static_cast<unsigned long long>(scene.file.st_ino));
    scene.key = key;
    row.make(scene);
    ASSERT_FALSE(HasFailure());
    std::string result = InChild(
        [&] {
            FileEdit edit;
            const bool opened = edit.Open(scene.path.c_str());
            return Describe(opened, edit.Error());
        },
        asTester, 5000);
    const std::string at = scene.journal + "/";
    for (std::size_t found; (found = result.find(at)) != std::string::npos;) {
        result.replace(found, at.size(), "journal/");
    }
    for (std::size_t found; (found = result.find(scene.key)) != std::string::npos;) {
        result.replace(found, scene.key.size(), "KEY");
    }
    EXPECT_EQ(result, row.result);
    EXPECT_EQ(ReadFile(scene.path), row.after);
    EXPECT_EQ(ReadFile(scene.secret), SECRET);
    std::vector<std::string> left;
    for (std::string name : Entries(scene.journal)) {
        left.push_back(name.compare(0, scene.key.size(), scene.key) == 0 ? name.replace(0, scene.key.size(), "KEY")
                                                                          : name);
    }
    EXPECT_EQ(left, row.journalAfter);
}

const JournalCase JOURNAL_CASES[] = {
    // What a run cut short leaves, put back.
    {"ATornOverwriteIsPutBackFromTheCopy", TORN,
     [](const Scene& scene) {
         scene.Overwrite();
         scene.Entry(scene.CopyName(), FORMER);
     },
     FORMER, "saved", {}},
    {"AFinishedOverwriteIsPutBackToo", INTENDED,
     [](const Scene& scene) {
         scene.Overwrite();
         scene.Entry(scene.CopyName(), FORMER);
     },
     FORMER, "saved", {}},
    {"AnOverwriteThatHadNotBegunIsSettled", FORMER,
     [](const Scene& scene) {
         scene.Overwrite();
         scene.Entry(scene.CopyName(), FORMER);
     },
     FORMER, "saved", {}},
    {"ACopyStillBeingMadeMeansTheFileWasNotTouched", FORMER,
     [](const Scene& scene) {
         // With the status "copying" the overwrite hadn't begun. The copy holds only 6 of its 11
         // bytes and must not be used; the file is already right, and record and copy are simply
         // cleared away.
         scene.Overwrite("copying");
         scene.Entry(scene.CopyName(), "old co");
     },
     FORMER, "saved", {}},
    {"AnEmptyRecordMeansNothingHadStarted", FORMER, [](const Scene& scene) { scene.Entry(scene.key + ".record", ""); },
     FORMER, "saved", {}},
    {"ATornAppendIsCutBack", HALF_APPENDED, [](const Scene& scene) { scene.Append(); }, BASE, "saved", {}},
    {"AFinishedAppendStays", BASE + APPENDED, [](const Scene& scene) { scene.Append(); }, BASE + APPENDED, "saved",
     {}},
    {"AFileChangedSinceTheAppendIsLeftAndTheUserTold", BASE + APPENDED + "more\r\n",
     [](const Scene& scene) { scene.Append(); }, BASE + APPENDED + "more\r\n", "saved interrupted", {}},
    // Another program's change after the run was cut short is kept, and
    // the user told where the copy is.
    {"AnotherProgramsLinesAfterATornAppendAreKept", HALF_APPENDED + "logged\r\n",
     [](const Scene& scene) { scene.Append(); }, HALF_APPENDED + "logged\r\n", "saved interrupted", {}},
    {"AnotherProgramsPageAfterTheAppendsStartIsKept", BASE + std::string(96, 'o'),
     [](const Scene& scene) { scene.Append(); }, BASE + std::string(96, 'o'), "saved interrupted", {}},
    {"AnAppendAfterAFinishedOverwriteIsKept", INTENDED + "logged\r\n",
     [](const Scene& scene) {
         scene.Overwrite();
         scene.Entry(scene.CopyName(), FORMER);
     },
     INTENDED + "logged\r\n", "saved interrupted=journal/KEY-0123456789abcdef.copy", {"KEY-0123456789abcdef.copy"}},
    {"ASameSizeRewriteIsKept", "rewritten, by an editor, too",
     [](const Scene& scene) {
         scene.Overwrite();
         scene.Entry(scene.CopyName(), FORMER);
     },
     "rewritten, by an editor, too", "saved interrupted=journal/KEY-0123456789abcdef.copy",
     {"KEY-0123456789abcdef.copy"}},
    {"AnAppendAfterATornOverwriteIsKept", TORN + "x",
     [](const Scene& scene) {
         scene.Overwrite();
         scene.Entry(scene.CopyName(), FORMER);
     },
     TORN + "x", "saved interrupted=journal/KEY-0123456789abcdef.copy", {"KEY-0123456789abcdef.copy"}},
    {"AFileChangedSinceTheOverwriteIsLeftAndTheCopyKept", std::string(40, 'x'),
     [](const Scene& scene) {
         scene.Overwrite();
         scene.Entry(scene.CopyName(), FORMER);
     },
     std::string(40, 'x'), "saved interrupted=journal/KEY-0123456789abcdef.copy", {"KEY-0123456789abcdef.copy"}},
    {"ACopyThatIsNotTheRecordsIsNotPutBack", TORN,
     [](const Scene& scene) {
         scene.Overwrite();
         scene.Entry(scene.CopyName(), "old content, which is Longer");
     },
     TORN, "saved interrupted=journal/KEY-0123456789abcdef.copy", {"KEY-0123456789abcdef.copy"}},
    // A file that has the record's numbers but not its stamp is another
    // file: the record's own is gone, and its record settled.
    {"ARecordOfAFileOfAnotherGenerationIsSettled", TORN,
     [](const Scene& scene) {
         RecordFields fields = scene.Fields("started", "overwrite", FORMER.size(), INTENDED, scene.CopyName(), FORMER);
         ++fields.stamp.generation;
         scene.Entry(scene.key + ".record", RecordText(fields));
         scene.Entry(scene.CopyName(), FORMER);
     },
     TORN, "saved", {}},
    {"ARecordOfAFileCreatedAtAnotherTimeIsSettled", HALF_APPENDED,
     [](const Scene& scene) {
         RecordFields fields = scene.Fields("started", "append", BASE.size(), APPENDED, "-", "");
         ++fields.stamp.created;
         scene.Entry(scene.key + ".record", RecordText(fields));
     },
     HALF_APPENDED, "saved", {}},
    {"ARecordOfAnotherFileSystemIsSettled", TORN,
     [](const Scene& scene) {
         RecordFields fields = scene.Fields("started", "overwrite", FORMER.size(), INTENDED, scene.CopyName(), FORMER);
         ++fields.stamp.fileSystem;
         scene.Entry(scene.key + ".record", RecordText(fields));
         scene.Entry(scene.CopyName(), FORMER);
     },
     TORN, "saved", {}},
    {"ARecordNewerThanTheFilesLastChangeIsSettled", TORN,
     [](const Scene& scene) {
         RecordFields fields = scene.Fields("started", "overwrite", FORMER.size(), INTENDED, scene.CopyName(), FORMER);
         ++fields.stamp.changed;
         scene.Entry(scene.key + ".record", RecordText(fields));
         scene.Entry(scene.CopyName(), FORMER);
     },
     TORN, "saved", {}},
    {"TheTemporaryFolderEmptiedChangesNothing", TORN,
     [](const Scene& scene) {
         scene.Overwrite();
         scene.Entry(scene.CopyName(), FORMER);
         Shell("rm -rf '" + scene.path.substr(0, scene.path.rfind('/')) + "/tmp/'*");
     },
     FORMER, "saved", {}},
    // The copy is not what this program made.
    {"ARemovedCopyLeavesTheFileAndTellsTheUser", TORN, [](const Scene& scene) { scene.Overwrite(); }, TORN,
     "saved interrupted", {}},
    {"ACopyThatIsALinkToASecretIsNotFollowed", TORN,
     [](const Scene& scene) {
         scene.Overwrite();
         EXPECT_EQ(symlink(scene.secret.c_str(), (scene.journal + "/" + scene.CopyName()).c_str()), 0);
     },
     TORN, "saved interrupted=journal/KEY-0123456789abcdef.copy", {"KEY-0123456789abcdef.copy"}},
    {"ACopyThatIsAFifoIsNotWaitedOn", TORN,
     [](const Scene& scene) {
         scene.Overwrite();
         EXPECT_EQ(mkfifo((scene.journal + "/" + scene.CopyName()).c_str(), 0600), 0);
         EXPECT_EQ(chown((scene.journal + "/" + scene.CopyName()).c_str(), scene.victim, scene.victim), 0);
     },
     TORN, "saved interrupted=journal/KEY-0123456789abcdef.copy", {"KEY-0123456789abcdef.copy"}},
    {"ACopyOfAnotherUserIsNotUsed", TORN,
     [](const Scene& scene) {
         scene.Overwrite();
         scene.Entry(scene.CopyName(), FORMER, 0600, scene.victim == 0 ? TesterId() : 0);
     },
     TORN, "saved interrupted=journal/KEY-0123456789abcdef.copy", {"KEY-0123456789abcdef.copy"}},
    {"ACopyOthersMayReadIsNotUsed", TORN,
     [](const Scene& scene) {
         scene.Overwrite();
         scene.Entry(scene.CopyName(), FORMER, 0644);
     },
     TORN, "saved interrupted=journal/KEY-0123456789abcdef.copy", {"KEY-0123456789abcdef.copy"}},
    {"ACopyOfTheWrongSizeIsNotUsed", TORN,
     [](const Scene& scene) {
         scene.Overwrite();
         scene.Entry(scene.CopyName(), FORMER.substr(0, FORMER.size() - 1));
     },
     TORN, "saved interrupted=journal/KEY-0123456789abcdef.copy", {"KEY-0123456789abcdef.copy"}},
    {"ACopyWithASecondLinkIsNotUsed", TORN,
     [](const Scene& scene) {
         scene.Overwrite();
         scene.Entry(scene.CopyName(), FORMER);
         EXPECT_EQ(link((scene.journal + "/" + scene.CopyName()).c_str(), (scene.journal + "/other").c_str()), 0);
     },
     TORN, "saved interrupted=journal/KEY-0123456789abcdef.copy", {"KEY-0123456789abcdef.copy", "other"}},
    // The record is not what this program wrote: left, and named.
    {"ACopyNamedOutsideTheJournalIsNeverRead", FORMER,
     [](const Scene& scene) {
         scene.Entry(scene.key + ".record", scene.Record("started", "overwrite", SECRET.size(), INTENDED, "../../secret", SECRET));
     },
     FORMER, "saved interrupted=journal/KEY.record", {"KEY.record"}},
    {"ACopyNamedByAFullPathIsNeverRead", FORMER,
     [](const Scene& scene) {
         scene.Entry(scene.key + ".record", scene.Record("started", "overwrite", SECRET.size(), INTENDED, scene.secret, SECRET));
     },
     FORMER, "saved interrupted=journal/KEY.record", {"KEY.record"}},
    {"ARecordOfAnotherIdentityIsNotUsed", TORN,
     [](const Scene& scene) {
         RecordFields fields = scene.Fields("started", "overwrite", FORMER.size(), INTENDED, scene.CopyName(), FORMER);
         ++fields.identity.file;
         scene.Entry(scene.key + ".record", RecordText(fields));
         scene.Entry(scene.CopyName(), FORMER);
     },
     TORN, "saved interrupted=journal/KEY.record", {"KEY-0123456789abcdef.copy", "KEY.record"}},
    {"ARecordThatIsALinkIsNotFollowed", FORMER,
     [](const Scene& scene) {
         EXPECT_EQ(symlink(scene.secret.c_str(), (scene.journal + "/" + scene.key + ".record").c_str()), 0);
     },
     FORMER, "saved interrupted=journal/KEY.record", {"KEY.record"}},
    {"ARecordOthersMayReadIsNotUsed", TORN,
     [](const Scene& scene) {
         scene.Entry(scene.key + ".record", scene.Record("started", "overwrite", FORMER.size(), INTENDED, scene.CopyName(), FORMER), 0640);
         scene.Entry(scene.CopyName(), FORMER);
     },
     TORN, "saved interrupted=journal/KEY.record", {"KEY-0123456789abcdef.copy", "KEY.record"}},
    // What the file itself carries is never a record.
    {"AnAttributeOnTheFileIsNeverRead", FORMER,
     [](const Scene& scene) {
         const std::string record = "1 " + std::to_string(scene.file.st_dev) + " " +
                                    std::to_string(scene.file.st_ino) + " " + std::to_string(SECRET.size()) + " 30 " +
                                    scene.secret;
         EXPECT_EQ(setxattr(scene.path.c_str(), "user.galdric.undo", record.data(), record.size(), 0), 0);
     },
     FORMER, "saved", {}},
    // cp -a of a torn file: the copy is another file, with no record.
    {"ACopiedFileHasNoRecordAndTheOriginalKeepsItsOwn", TORN,
     [](const Scene& scene) {
         scene.Overwrite();
         scene.Entry(scene.CopyName(), FORMER);
         const std::string original = scene.path + ".original";
         EXPECT_EQ(rename(scene.path.c_str(), original.c_str()), 0);
         EXPECT_EQ(Shell("cp -a '" + original + "' '" + scene.path + "'"), "");
     },
     TORN, "saved", {"KEY-0123456789abcdef.copy", "KEY.record"}},
};

std::string JournalCaseName(const ::testing::TestParamInfo<std::tuple<JournalCase, Victim>>& info)
{
    // GoogleTest needs distinct names, and each row occurs twice, once for each victim. The suffix
    // sets the second one apart.
    return std::string(std::get<0>(info.param).name) +
           (std::get<1>(info.param) == Victim::TheUser ? "" : "_ForAnotherUser");
}

INSTANTIATE_TEST_SUITE_P(Records, Journal,
                         ::testing::Combine(::testing::ValuesIn(JOURNAL_CASES),
                                            ::testing::Values(Victim::TheUser, Victim::AnotherUser)),
                         JournalCaseName);

// A record of a run that still holds the file is not touched: the edit
// waits for the lock and leaves the file when the wait runs out.
TEST_F(FileEditTest, TheRecordOfARunThatHoldsTheFileIsLeftAlone)
{
    const std::string path = Path("f");
    WriteFile(path, TORN);
    FileEdit holder;
    ASSERT_TRUE(holder.Open(path.c_str()));
    struct stat info;
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    char key[40];
    std::snprintf(key, sizeof key, "%016llx-%016llx", static_cast<unsigned long long>(info.st_dev),
                  static_cast<unsigned long long>(info.st_ino));
    RecordFields fields;
    fields.identity = {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
    fields.former = FORMER.size();
    fields.intended = INTENDED;
    fields.copy = std::string(key) + "-0123456789abcdef.copy";
    fields.copied = FORMER;
    WriteFile(journal + "/" + key + ".record", RecordText(fields));
    WriteFile(journal + "/" + key + "-0123456789abcdef.copy", FORMER);
    ASSERT_EQ(chmod((journal + "/" + key + ".record").c_str(), 0600), 0);
    ASSERT_EQ(chmod((journal + "/" + key + "-0123456789abcdef.copy").c_str(), 0600), 0);
    EXPECT_EQ(InChild([&] { return EditTo(path, NEW, nullptr, 300); }), "Busy: Resource temporarily unavailable");
    EXPECT_EQ(ReadFile(path), TORN);
    EXPECT_EQ(Entries(journal).size(), 2u);
}

// The journal folder itself ----------------------------------------------------

struct FolderCase {
    const char* name;
    // Besides skipping the case without root, this makes the edit run as the tester, with the
    // journal under state + "-tester".
    bool needsRoot;
    // Makes $XDG_STATE_HOME (test.state) into what the case is about.
    std::function<void(FileEditTest& test)> make;
    // The end of the reason an overwrite in place is refused with; empty
    // when the journal is fine and the overwrite is done.
    std::string refusal;
};

class JournalFolder : public FileEditTest, public ::testing::WithParamInterface<FolderCase> {};

// Gives the file a second link so that saving needs the journal, then expects either a save with a
// journal of mode 0700 or a refusal with the reason. After a refusal it removes the link and saves
// again, to show that the journal's state doesn't hinder a rename.
TEST_P(JournalFolder, IsUsedOnlyWhenItIsTheUsersAlone)
{
    const FolderCase& row = GetParam();
    if (row.needsRoot) {
        REQUIRE_ROOT();
    }
    row.make(*this);
    ASSERT_FALSE(HasFailure());
    const std::string path = Path("f");
    WriteFile(path, OLD);
    ASSERT_EQ(chown(path.c_str(), TesterId(), TesterId()), 0);
    ASSERT_EQ(link(path.c_str(), Path("g").c_str()), 0);
    const std::string result = InChild([&] { return EditTo(path, NEW); }, row.needsRoot);
    if (row.refusal.empty()) {
        EXPECT_EQ(result, "saved");
        EXPECT_EQ(ReadFile(path), NEW);
        struct stat info;
        ASSERT_EQ(lstat((state + (row.needsRoot ? "-tester" : "") + "/galdric").c_str(), &info), 0);
        EXPECT_TRUE(S_ISDIR(info.st_mode));
        // The mask drops the file type and keeps the permission and special bits, so the folder
        // must be exactly 0700, whatever the umask.
        EXPECT_EQ(info.st_mode & 07777, 0700u);
        return;
    }
    // 64 is the length of the text compared and has to change with it. The middle of the message
    // is left unchecked; the end is compared with the row's refusal below.
    EXPECT_EQ(result.compare(0, 64, "NotSaved: The file can only be saved by overwriting it in place,"), 0) << result;
    // The min keeps the start position from wrapping below zero when the result is shorter than
    // the expected ending, in which case substr would throw instead of letting the comparison
    // fail.
    EXPECT_EQ(result.substr(result.size() - std::min(result.size(), row.refusal.size())), row.refusal) << result;
    EXPECT_EQ(ReadFile(path), OLD);
    // The rename needs no journal.
    ASSERT_EQ(unlink(Path("g").c_str()), 0);
    EXPECT_EQ(InChild([&] { return EditTo(path, NEW); }, row.needsRoot), "saved");
    EXPECT_EQ(ReadFile(path), NEW);
}

const FolderCase FOLDER_CASES[] = {
    {"AMissingOneIsMadeForTheUserAlone", false, [](FileEditTest&) {}, ""},
    {"AMissingOneIsMadeWithTheFoldersAboveIt", false,
     [](FileEditTest& test) { EXPECT_EQ(rmdir(test.state.c_str()), 0); }, ""},
    {"ALinkIsNotFollowed", false,
     [](FileEditTest& test) {
         // The target is a proper folder of mode 0700, so the link is the only thing that can
         // cause the refusal.
         EXPECT_EQ(mkdir(test.Path("elsewhere").c_str(), 0700), 0);
         EXPECT_EQ(symlink(test.Path("elsewhere").c_str(), test.journal.c_str()), 0);
     },
     "can't be used: Not a directory."},
    {"AFileIsNotAFolder", false, [](FileEditTest& test) { WriteFile(test.journal, ""); },
     "can't be used: Not a directory."},
    {"OneOthersMayWriteIsNotUsed", false,
     [](FileEditTest& test) {
         EXPECT_EQ(mkdir(test.journal.c_str(), 0700), 0);
         // Set in a step of its own because mkdir applies the umask: with 022, a requested 0730
         // would become 0710 and the group couldn't write.
         EXPECT_EQ(chmod(test.journal.c_str(), 0730), 0);
     },
     "can't be used: others may write to it."},
    {"OneOfAnotherUserIsNotUsed", true,
     [](FileEditTest& test) {
         const std::string theirs = test.state + "-tester/galdric";
         // This row runs as root, so the folder belongs to root although it lies where the
         // tester's journal should be. Mode 0755 lets nobody else write to it, which leaves the
         // owner as the reason to refuse it.
         EXPECT_EQ(mkdir(theirs.c_str(), 0755), 0);
     },
     "can't be used: another user owns it."},
    {"AHomeTheUserMayNotWriteIntoIsNotUsed", true,
     [](FileEditTest& test) { EXPECT_EQ(chown((test.state + "-tester").c_str(), 0, 0), 0); },
     "can't be used: Permission denied."},
    // The tester has no entry in the system's list of users either.
    {"NoHomeAtAll", true,
     [](FileEditTest&) {
         unsetenv("XDG_STATE_HOME");
         unsetenv("HOME");
     },
     "there is none: no home folder is set."},
};

INSTANTIATE_TEST_SUITE_P(Folders, JournalFolder, ::testing::ValuesIn(FOLDER_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// The folders above the journal -------------------------------------------------

struct AbovePathCase {
    const char* name;
    // Run as the tester, else as root.
    bool asTester;
    // Lays out the folders and sets $XDG_STATE_HOME and $HOME.
    std::function<void(FileEditTest& test)> make;
    // The end of the refusal; empty when the overwrite is done (in a
    // journal of the runner's own elsewhere).
    std::string refusal;
};

class AbovePath : public FileEditTest, public ::testing::WithParamInterface<AbovePathCase> {};

// A journal below a folder another user controls could be renamed away
// under a run, or made there by root for that user: such a path is not
// taken, and nothing is made in it.
TEST_P(AbovePath, AJournalBelowAFolderAnotherUserControlsIsNotTaken)
{
    REQUIRE_ROOT();
    const AbovePathCase& row = GetParam();
    const std::string theirs = Path("theirs");
    ASSERT_EQ(mkdir(theirs.c_str(), 0755), 0);
    ASSERT_EQ(chown(theirs.c_str(), TesterId(), TesterId()), 0);
    const char* home = std::getenv("HOME");
    const std::string formerHome = home != nullptr ? home : "";
    row.make(*this);
    ASSERT_FALSE(HasFailure());
    const std::string path = Path("f");
    WriteFile(path, OLD);
    ASSERT_EQ(chown(path.c_str(), TesterId(), TesterId()), 0);
    ASSERT_EQ(link(path.c_str(), Path("g").c_str()), 0);
    const std::string result = InChild([&] { return EditTo(path, NEW); }, row.asTester);
    if (row.refusal.empty()) {
        EXPECT_EQ(result, "saved");
        EXPECT_EQ(ReadFile(path), NEW);
    } else {
        EXPECT_EQ(result.substr(result.size() - std::min(result.size(), row.refusal.size())), row.refusal) << result;
        EXPECT_EQ(ReadFile(path), OLD);
    }
    EXPECT_EQ(Entries(theirs), std::vector<std::string>{}) << "made in another user's folder";
    if (home != nullptr) {
        setenv("HOME", formerHome.c_str(), 1);
    } else {
        unsetenv("HOME");
    }
}

const AbovePathCase ABOVE_PATH_CASES[] = {
    {"RootsStateHomeInAUsersFolder", false,
     [](FileEditTest& test) { setenv("XDG_STATE_HOME", test.Path("theirs/state").c_str(), 1); }, ""},
    {"RootsHomeInAUsersFolder", false,
     [](FileEditTest& test) {
         unsetenv("XDG_STATE_HOME");
         setenv("HOME", test.Path("theirs").c_str(), 1);
     },
     ""},
    {"AUsersStateHomeBelowAFolderAnyoneMayRename", true,
     [](FileEditTest& test) {
         const std::string shared = test.Path("shared");
         EXPECT_EQ(mkdir(shared.c_str(), 0777), 0);
         EXPECT_EQ(chmod(shared.c_str(), 0777), 0);
         EXPECT_EQ(mkdir((shared + "/state").c_str(), 0700), 0);
         EXPECT_EQ(chown((shared + "/state").c_str(), TesterId(), TesterId()), 0);
         setenv("XDG_STATE_HOME", (shared + "/state").c_str(), 1);
         setenv("HOME", shared.c_str(), 1);
     },
     "a folder on its path is another user's, or others may write to it."},
    {"AUsersStateHomeBelowAFolderOfAThirdUser", true,
     [](FileEditTest& test) {
         const std::string third = test.Path("third");
         EXPECT_EQ(mkdir(third.c_str(), 0755), 0);
         EXPECT_EQ(chown(third.c_str(), TesterId() + 1, TesterId() + 1), 0);
         EXPECT_EQ(mkdir((third + "/state").c_str(), 0700), 0);
         EXPECT_EQ(chown((third + "/state").c_str(), TesterId(), TesterId()), 0);
         setenv("XDG_STATE_HOME", (third + "/state").c_str(), 1);
         setenv("HOME", third.c_str(), 1);
     },
     "a folder on its path is another user's, or others may write to it."},
};

INSTANTIATE_TEST_SUITE_P(Folders, AbovePath, ::testing::ValuesIn(ABOVE_PATH_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// Each step failing in turn ----------------------------------------------------

struct StepCase {
    const char* name;
    // Lays out the file at path (content OLD) and what else the case needs.
    std::function<void(FileEditTest& test, const std::string& path)> make;
    // Runs the edit or append on system and says how it went.
    std::function<std::string(TestSystem& system, const std::string& path)> run;
    // The file's content once the change is done, and before it.
    std::string changed;
    std::string former = OLD;
    // The system takes the name lock as Windows does.
    bool nameLocked = false;
    // Steps the system never allows.
    std::set<std::string> refused = {};
    // What a save leaves that has not carried another program's late line
    // (it overwrote in place, or a step of the carrying failed): the new
    // content alone.
    std::string uncarried = "";
};

// The line another program adds to the replaced file right after the
// rename (EditWithALateLine), whether it did (not after an overwrite in
// place), and the steps that carry it to the new content.
const std::string LATE_LINE = "late\r\n";
bool lateLineWritten = false;
const std::set<std::string> CARRY_STEPS = {"StateOf", "OpenToAppend", "ReadAt", "AppendAll"};

class EachStepFailing : public FileEditTest, public ::testing::WithParamInterface<StepCase> {};

// Whatever step fails, the file is the old one or the new one, the new one
// only when the run said so, and once the next edit has opened it nothing
// is left but what the run named as kept (a removal that failed leaves its
// name).
TEST_P(EachStepFailing, LeavesTheOldOrTheNewContentAndTellsWhich)
{
    const StepCase& row = GetParam();
    const std::string path = Path("f");
    TestSystem counting;
    counting.nameLocked = row.nameLocked;
    counting.refused = row.refused;
    row.make(*this, path);
    ASSERT_EQ(row.run(counting, path).substr(0, 5), "saved");
    ASSERT_EQ(ReadFile(path), row.changed);
    const int steps = static_cast<int>(counting.taken.size());
    for (int failAt = 1; failAt <= steps; ++failAt) {
        Shell("rm -rf '" + folder + "'/f '" + folder + "'/g '" + folder + "'/.gld-* '" + journal + "'/*");
        row.make(*this, path);
        TestSystem system;
        system.nameLocked = row.nameLocked;
        system.refused = row.refused;
        system.failAt = failAt;
        const std::string result = row.run(system, path);
        const std::string step = failAt <= static_cast<int>(system.taken.size()) ? system.taken[failAt - 1] : "-";
        const std::string where = "failing step " + std::to_string(failAt) + " (" + step + "): " + result;
        const bool saved = result.compare(0, 5, "saved") == 0 || result.compare(0, 11, "Unconfirmed") == 0;
        // The late line is carried unless the edit overwrote in place (the
        // other program then wrote into the file itself, before the new
        // content, so nothing was written) or a step of the carrying failed.
        const auto failed = system.taken.begin() + std::min<std::ptrdiff_t>(failAt - 1, system.taken.size());
        const bool failedAfterRename = std::find(system.taken.begin(), failed, "RenameOver") != failed;
        const bool carryFailed = failedAfterRename && CARRY_STEPS.count(step) == 1;
        const std::string expected = !saved                                                        ? row.former
                                     : !row.uncarried.empty() && (!lateLineWritten || carryFailed) ? row.uncarried
                                                                                                   : row.changed;
        EXPECT_EQ(ReadFile(path), expected) << where;
        // An append that made no file leaves nothing for the next edit.
        if (access(path.c_str(), F_OK) == 0) {
            FileEdit next;
            ASSERT_TRUE(next.Open(path.c_str())) << where;
        }
        EXPECT_EQ(ReadFile(path), expected) << where << ", after the next edit";
        if (step != "RemoveNamed") {
            EXPECT_EQ(Leftovers(), std::vector<std::string>{}) << where;
        }
    }
    std::printf("%s: each of %d steps failed in turn\n", row.name, steps);
}

std::string EditOn(const TestSystem& system, const std::string& path)
{
    FileEdit edit(EDIT_LOCK_WAIT_MS, system);
    return EditWith(edit, path, NEW);
}

std::string AppendOn(const TestSystem& system, const std::string& path, const std::string& data)
{
    EditError error;
    return Describe(AppendToFile(path.c_str(), data.data(), data.size(), error, EDIT_LOCK_WAIT_MS, system), error);
}

const std::string LONG_LINE = std::string(5000, 'l') + "\r\n";
// Long enough for the edit to ask for its start on disk while it writes.
const std::string LARGE = Lines(40000);

// An edit while another program, which opened the file before it, adds a
// line to the replaced file right after the rename.
std::string EditWithALateLine(TestSystem& system, const std::string& path)
{
    lateLineWritten = false;
    const int late = open(path.c_str(), O_WRONLY | O_APPEND);
    system.after = [late, path](const std::string& step) {
        struct stat held = {};
        struct stat named = {};
        if (step == "RenameOver" && fstat(late, &held) == 0 && stat(path.c_str(), &named) == 0 &&
            held.st_ino != named.st_ino) {
            EXPECT_EQ(write(late, LATE_LINE.data(), LATE_LINE.size()), static_cast<ssize_t>(LATE_LINE.size()));
            lateLineWritten = true;
        }
    };
    const std::string result = EditOn(system, path);
    close(late);
    return result;
}

// An edit that finds the file locked by another for a moment, and waits.
std::string EditAfterAWait(const TestSystem& system, const std::string& path)
{
    const int held = open(path.c_str(), O_RDONLY);
    EXPECT_EQ(flock(held, LOCK_EX), 0);
    std::thread release([held] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        close(held);
    });
    const std::string result = EditOn(system, path);
    release.join();
    return result;
}

const StepCase STEP_CASES[] = {
    {"AnEditByRename", [](FileEditTest&, const std::string& path) { WriteFile(path, OLD); }, EditOn, NEW},
    {"AnEditInPlace",
     [](FileEditTest& test, const std::string& path) {
         WriteFile(path, OLD);
         EXPECT_EQ(link(path.c_str(), test.Path("g").c_str()), 0);
     },
     EditOn, NEW},
    {"AShortAppend", [](FileEditTest&, const std::string& path) { WriteFile(path, OLD); },
     [](const TestSystem& system, const std::string& path) { return AppendOn(system, path, "more\r\n"); },
     OLD + "more\r\n"},
    {"AnAppendAKillCouldCutShort", [](FileEditTest&, const std::string& path) { WriteFile(path, OLD); },
     [](const TestSystem& system, const std::string& path) { return AppendOn(system, path, LONG_LINE); },
     OLD + LONG_LINE},
    {"ALargeEdit", [](FileEditTest&, const std::string& path) { WriteFile(path, OLD); },
     [](const TestSystem& system, const std::string& path) {
         FileEdit edit(EDIT_LOCK_WAIT_MS, system);
         return EditWith(edit, path, LARGE);
     },
     LARGE},
    {"AnEditThatWaitsForTheLock", [](FileEditTest&, const std::string& path) { WriteFile(path, OLD); },
     EditAfterAWait, NEW},
    {"AnAppendThatMakesTheFileUnderANameLock", [](FileEditTest&, const std::string&) {},
     [](const TestSystem& system, const std::string& path) { return AppendOn(system, path, "more\r\n"); },
     "more\r\n", "", true},
    // The rename refused, the edit overwrites the file in place from the
    // staging file it opens again.
    {"AnEditWhileAnotherProgramAppends", [](FileEditTest&, const std::string& path) { WriteFile(path, OLD); },
     EditWithALateLine, NEW + LATE_LINE, OLD, false, {}, NEW},
    {"AnEditWhoseRenameIsRefused", [](FileEditTest&, const std::string& path) { WriteFile(path, OLD); }, EditOn, NEW,
     OLD, false, {"RenameOver"}},
};

INSTANTIATE_TEST_SUITE_P(Edits, EachStepFailing, ::testing::ValuesIn(STEP_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// A put-back (Windows) over a file another program made of the name: the
// former file aside (content OLD) and the other program's file; then the
// append that finds them, on system. The aside's name.
std::string PutBackOver(FileEditTest& test, TestSystem& system)
{
    WriteFile(test.Path("f"), "logged\r\n");
    char aside[64];
    std::snprintf(aside, sizeof aside, ".gld-%s-%llx.old", Tag("f").c_str(),
                  static_cast<unsigned long long>(FactsOf(test.Path("f")).inode + 1));
    WriteFile(test.Path(aside), OLD);
    system.nameLocked = true;
    EditError error;
    AppendToFile(test.Path("f").c_str(), "more\r\n", 6, error, EDIT_LOCK_WAIT_MS, system);
    return aside;
}

// Whatever step of a put-back fails, neither the former file's content nor
// the other program's line is lost: the former file is back under the
// name with the line after it, or still aside.
TEST_F(FileEditTest, APutBackWhoseStepsFailInTurnLosesNothing)
{
    TestSystem counting;
    PutBackOver(*this, counting);
    ASSERT_EQ(ReadFile(Path("f")), OLD + "logged\r\nmore\r\n");
    const int steps = static_cast<int>(counting.taken.size());
    for (int failAt = 1; failAt <= steps; ++failAt) {
        Shell("rm -rf '" + folder + "'/f '" + folder + "'/.gld-*");
        TestSystem system;
        system.failAt = failAt;
        const std::string aside = PutBackOver(*this, system);
        const std::string step = failAt <= static_cast<int>(system.taken.size()) ? system.taken[failAt - 1] : "-";
        SCOPED_TRACE("failing step " + std::to_string(failAt) + " (" + step + ")");
        const std::string content = ReadFile(Path("f"));
        if (access(Path(aside).c_str(), F_OK) == 0) {
            const std::string kept = ReadFile(Path(aside));
            EXPECT_EQ(kept.substr(0, OLD.size()), OLD);
            EXPECT_TRUE(content.find("logged\r\n") != std::string::npos ||
                        kept.find("logged\r\n") != std::string::npos);
        } else {
            EXPECT_EQ(content.substr(0, OLD.size() + 8), OLD + "logged\r\n");
        }
    }
}

// The cases above take every step of the system's list between them, so
// that each step is failed in turn by one of them; the steps of a put-back
// are failed in turn by the put-back's own case.
TEST_F(FileEditTest, TheCasesTakeEveryStepOfTheSystem)
{
    std::set<std::string> taken;
    {
        TestSystem system;
        PutBackOver(*this, system);
        taken.insert(system.taken.begin(), system.taken.end());
    }
    for (const StepCase& row : STEP_CASES) {
        Shell("rm -rf '" + folder + "'/f '" + folder + "'/g '" + folder + "'/.gld-* '" + journal + "'/*");
        const std::string path = Path("f");
        row.make(*this, path);
        TestSystem system;
        system.nameLocked = row.nameLocked;
        system.refused = row.refused;
        EXPECT_EQ(row.run(system, path).substr(0, 5), "saved") << row.name;
        taken.insert(system.taken.begin(), system.taken.end());
    }
    for (const std::string& step : TestSystem::StepNames()) {
        EXPECT_EQ(taken.count(step), 1u) << step << " is taken by none of the cases";
    }
}

} // namespace
