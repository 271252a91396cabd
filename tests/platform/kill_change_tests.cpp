// A run killed in the middle of a step that its journal record covers,
// then another program's change to the file, then the next Append: the
// record may put back only what the killed run wrote, on the very file it
// was made for. Every case ends with the other program's change kept (and,
// where the record no longer fits, a warning naming what was kept), never
// with another file's content.
#include "platform/file_edit.h"
#include "platform/file_edit_testing.h"
#include "platform/file_system.h"
#include "tests/platform/file_edit_test_support.h"

#include <csignal>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = file_system;

namespace {

constexpr std::size_t PAGE = 4096;

// Where the killed run stops, once its record is on disk.
enum class Kill {
    // An overwrite in place, in its first write, at a page.
    OverwriteTorn,
    // The same, of a file shorter than its new content, which is given
    // the new length first.
    LengtheningTorn,
    // An overwrite in place, its new content all written.
    OverwriteDone,
    // A long append, at the first page it reaches.
    AppendTorn,
};

class KillingSystem : public fs::System {
public:
    explicit KillingSystem(Kill kill) : kill(kill) {}
    fs::SyncResult SyncFolder(const fs::Folder& folder) const override
    {
        armed = true;
        return System::SyncFolder(folder);
    }
    bool WriteAt(const fs::Handle& file, std::uint64_t offset, const char* data, std::size_t size) const override
    {
        if (armed && (kill == Kill::OverwriteTorn || kill == Kill::LengtheningTorn)) {
            System::WriteAt(file, offset, data, size / 2 / PAGE * PAGE);
            raise(SIGKILL);
        }
        return System::WriteAt(file, offset, data, size);
    }
    bool Sync(const fs::Handle& file) const override
    {
        if (armed && kill == Kill::OverwriteDone) {
            raise(SIGKILL);
        }
        return System::Sync(file);
    }
    bool AppendAll(const fs::Handle& file, const char* data, std::size_t size) const override
    {
        std::uint64_t at = 0;
        if (armed && kill == Kill::AppendTorn && SizeOf(file, at)) {
            System::AppendAll(file, data, PAGE - at % PAGE);
            raise(SIGKILL);
        }
        return System::AppendAll(file, data, size);
    }

private:
    Kill kill;
    mutable bool armed = false;
};

const std::string FORMER = Lines(6 * PAGE / 64, 64, 'o');
const std::string SHORT_FORMER = Lines(3 * PAGE / 64, 64, 's');
const std::string INTENDED = Lines(5 * PAGE / 64, 64, 'n');
const std::string BASE = Lines(100, 40, 'b');
const std::string BLOCK = Lines(3 * PAGE / 64, 64, 'a');
const std::string LINE = "line\r\n";

// What the killed run leaves.
std::string LeftBy(Kill kill)
{
    switch (kill) {
    case Kill::OverwriteTorn: return INTENDED.substr(0, 2 * PAGE) + FORMER.substr(2 * PAGE);
    case Kill::LengtheningTorn:
        return INTENDED.substr(0, 2 * PAGE) + SHORT_FORMER.substr(2 * PAGE) +
               std::string(INTENDED.size() - SHORT_FORMER.size(), '\0');
    case Kill::OverwriteDone: return INTENDED;
    case Kill::AppendTorn: return BASE + BLOCK.substr(0, PAGE - BASE.size());
    }
    return "";
}

// The file before the killed run.
std::string Before(Kill kill)
{
    return kill == Kill::AppendTorn ? BASE : kill == Kill::LengtheningTorn ? SHORT_FORMER : FORMER;
}

// What another program does after the kill. Those that give the file's
// number to a new file (Reused, Remounted) write content of the same size.
enum class Change { None, Append, SameSizeRewrite, Shrink, Reused, ReusedByAnotherUser, Remounted, JournalHidden };

struct KillChangeCase {
    const char* name;
    Kill kill;
    Change change;
};

class KillAndChange : public FileEditTest, public ::testing::WithParamInterface<KillChangeCase> {
public:
    // The file in a small file system of its own, where a freed number is
    // soon handed on.
    void Mount(bool tmpfs)
    {
        place = Path("fs");
        mounted = std::make_unique<::Mount>(tmpfs ? ::Mount::Tmpfs(place, "4M")
                                                  : ::Mount::Ext4(place, Path("fs.img")));
        ASSERT_TRUE(mounted->Mounted());
    }
    std::string place;
    std::unique_ptr<::Mount> mounted;
};

// The content of another file, of the given size.
std::string Theirs(std::size_t size)
{
    return std::string(size, 't');
}

TEST_P(KillAndChange, KeepsTheOtherProgramsChangeAndNeverAnotherFilesContent)
{
    REQUIRE_ROOT();
    const KillChangeCase& row = GetParam();
    const bool append = row.kill == Kill::AppendTorn;
    const bool reused = row.change == Change::Reused || row.change == Change::ReusedByAnotherUser;
    Mount(row.change == Change::Remounted);
    ASSERT_FALSE(HasFailure());
    const std::string path = place + "/f";
    const std::string other = place + "/g";
    // A second name makes the edit overwrite in place.
    WriteFile(path, Before(row.kill));
    ASSERT_EQ(chmod(path.c_str(), 0600), 0);
    if (!append) {
        ASSERT_EQ(link(path.c_str(), other.c_str()), 0);
    }
    // Root's own journal may not lie below another user's folder.
    const std::string theirsHome = Path("theirs");
    if (row.change == Change::JournalHidden) {
        ASSERT_EQ(mkdir(theirsHome.c_str(), 0755), 0);
        ASSERT_EQ(chown(theirsHome.c_str(), TesterId(), TesterId()), 0);
        setenv("XDG_STATE_HOME", (theirsHome + "/state").c_str(), 1);
    }
    const ino_t inode = FactsOf(path).inode;
    InChild([&] {
        const KillingSystem system(row.kill);
        if (append) {
            EditError error;
            AppendToFile(path.c_str(), BLOCK.data(), BLOCK.size(), error, EDIT_LOCK_WAIT_MS, system);
            return Describe(false, error);
        }
        FileEdit edit(EDIT_LOCK_WAIT_MS, system);
        return EditWith(edit, path, INTENDED);
    });
    const std::string left = LeftBy(row.kill);
    ASSERT_TRUE(ReadFile(path) == left) << "the kill did not leave what it should";
    std::string changed = left;
    switch (row.change) {
    case Change::None: changed = Before(row.kill); break;
    case Change::Append: changed = left + "logged\r\n"; break;
    case Change::SameSizeRewrite: changed = std::string(left.size(), 'r'); break;
    case Change::Shrink: changed = left.substr(0, left.size() / 3); break;
    case Change::Reused:
    case Change::ReusedByAnotherUser:
    case Change::Remounted: changed = Theirs(left.size()); break;
    case Change::JournalHidden: changed = Before(row.kill); break;
    }
    if (row.change == Change::Append) {
        const int fd = open(path.c_str(), O_WRONLY | O_APPEND);
        ASSERT_EQ(write(fd, "logged\r\n", 8), 8);
        close(fd);
    } else if (row.change == Change::SameSizeRewrite || row.change == Change::Shrink) {
        const int fd = open(path.c_str(), O_WRONLY | O_TRUNC);
        ASSERT_EQ(write(fd, changed.data(), changed.size()), static_cast<ssize_t>(changed.size()));
        close(fd);
    } else if (reused) {
        // The file goes, and new files are made until one has its number.
        ASSERT_EQ(unlink(path.c_str()), 0);
        unlink(other.c_str());
        for (int i = 0; i < 1000 && FactsOf(path).inode != inode; ++i) {
            const std::string made = place + "/new" + std::to_string(i);
            WriteFile(made, changed);
            if (FactsOf(made).inode == inode) {
                ASSERT_EQ(rename(made.c_str(), path.c_str()), 0);
            }
        }
        ASSERT_EQ(FactsOf(path).inode, inode) << "no new file got the number";
        if (row.change == Change::ReusedByAnotherUser) {
            ASSERT_EQ(chown(path.c_str(), TesterId(), TesterId()), 0);
            ASSERT_EQ(chmod(path.c_str(), 0644), 0);
        }
    } else if (row.change == Change::Remounted) {
        mounted.reset();
        Mount(true);
        WriteFile(path, changed);
        ASSERT_EQ(FactsOf(path).inode, inode) << "the new file system gave another number";
    } else if (row.change == Change::JournalHidden) {
        // The user whose folder it is moves it away, with what it holds.
        rename((theirsHome + "/state").c_str(), (theirsHome + "/hidden").c_str());
    }
    EditError error;
    EXPECT_TRUE(AppendToFile(path.c_str(), LINE.data(), LINE.size(), error)) << Describe(false, error);
    EXPECT_TRUE(ReadFile(path) == changed + LINE) << "the file is not the other program's change and the line";
    // Where the file is not what the record left, the user is told, and
    // (overwrite) where the copy of the former content is.
    const bool told = row.change == Change::Append || row.change == Change::SameSizeRewrite ||
                      row.change == Change::Shrink;
    EXPECT_EQ(error.interrupted, told);
    if (told && !append) {
        EXPECT_TRUE(ReadFile(error.interruptedCopy) == Before(row.kill));
    }
    if (row.change == Change::JournalHidden) {
        EXPECT_EQ(Entries(theirsHome), std::vector<std::string>{}) << "root made a folder in a user's home";
    }
}

const KillChangeCase KILL_CHANGE_CASES[] = {
    {"TornOverwriteNothingElse", Kill::OverwriteTorn, Change::None},
    {"TornOverwriteThenAnAppend", Kill::OverwriteTorn, Change::Append},
    {"TornOverwriteThenASameSizeRewrite", Kill::OverwriteTorn, Change::SameSizeRewrite},
    {"TornOverwriteThenAShrink", Kill::OverwriteTorn, Change::Shrink},
    {"TornOverwriteThenItsNumberReused", Kill::OverwriteTorn, Change::Reused},
    {"TornOverwriteThenItsNumberReusedByAnotherUser", Kill::OverwriteTorn, Change::ReusedByAnotherUser},
    {"TornOverwriteThenANewMount", Kill::OverwriteTorn, Change::Remounted},
    {"TornOverwriteThenTheJournalFolderHidden", Kill::OverwriteTorn, Change::JournalHidden},
    {"TornLengtheningNothingElse", Kill::LengtheningTorn, Change::None},
    {"TornLengtheningThenAnAppend", Kill::LengtheningTorn, Change::Append},
    {"TornLengtheningThenASameSizeRewrite", Kill::LengtheningTorn, Change::SameSizeRewrite},
    {"TornLengtheningThenItsNumberReused", Kill::LengtheningTorn, Change::Reused},
    {"FinishedOverwriteNothingElse", Kill::OverwriteDone, Change::None},
    {"FinishedOverwriteThenAnAppend", Kill::OverwriteDone, Change::Append},
    {"FinishedOverwriteThenASameSizeRewrite", Kill::OverwriteDone, Change::SameSizeRewrite},
    {"FinishedOverwriteThenAShrink", Kill::OverwriteDone, Change::Shrink},
    {"FinishedOverwriteThenItsNumberReused", Kill::OverwriteDone, Change::Reused},
    {"FinishedOverwriteThenANewMount", Kill::OverwriteDone, Change::Remounted},
    {"TornAppendNothingElse", Kill::AppendTorn, Change::None},
    {"TornAppendThenAnAppend", Kill::AppendTorn, Change::Append},
    {"TornAppendThenASameSizeRewrite", Kill::AppendTorn, Change::SameSizeRewrite},
    {"TornAppendThenAShrink", Kill::AppendTorn, Change::Shrink},
    {"TornAppendThenItsNumberReusedByAnotherUser", Kill::AppendTorn, Change::ReusedByAnotherUser},
    {"TornAppendThenANewMount", Kill::AppendTorn, Change::Remounted},
    {"TornAppendThenTheJournalFolderHidden", Kill::AppendTorn, Change::JournalHidden},
};

INSTANTIATE_TEST_SUITE_P(Records, KillAndChange, ::testing::ValuesIn(KILL_CHANGE_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
