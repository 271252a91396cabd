// The line-editing commands through the stand-in shell: what each writes,
// asks and warns, and that a file is rewritten whole or not at all.
#include "tests/e2e/e2e.h"
#include "tests/support/ci.h"

#include <fstream>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace std::string_literals;

const std::string WIDTHS = "k=1\r\nwidth=10\r\nmaxwidth=10\r\nwidth=30\r\n";

// reason: why no line could match, when it was not that none did.
std::string NotFound(const std::string& search, const std::string& file, const char* closing,
                     const std::string& reason = "")
{
    return "The given Search String\n\n" + search + "\n\nwasn't found in the file\n\n" + file +
           (reason.empty() ? "" : "\n\n" + reason) + closing;
}

std::string SaveFailedHead(const std::string& file)
{
    return "The changes couldn't be saved to the file\n\n" + file;
}

std::vector<std::string> Texts(const std::vector<Box>& boxes)
{
    std::vector<std::string> texts;
    for (const Box& box : boxes) {
        texts.push_back(box.text);
    }
    return texts;
}

class CommandsTest : public GaldricTest {};

// One load of the module, one bang per file, all without prompting.
TEST_F(CommandsTest, EachCommandEditsItsFile)
{
    for (const char* name : {"replace", "replace-all", "delete", "delete-all", "after", "before", "groups"}) {
        WriteFile(std::string(name) + ".txt", WIDTHS);
    }
    WriteFile("bangs.txt",
              "!GaldReplace replace.txt width width=20\n"
              "!GaldReplaceAll replace-all.txt width @width = 20@\n"
              "!GaldDelete delete.txt width\n"
              "!GaldDeleteAll delete-all.txt width\n"
              "!GaldInsertAfter after.txt ^width @new = \\#1@\n"
              "!GaldInsertBefore before.txt ^width new\n"
              "!GaldReplaceAll groups.txt ^(max)?(width)=(.*) @\\3:\\2:\\1 [&]@\n");
    const GaldricRun run = Run({"--script", "bangs.txt"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(run.boxes.empty()) << run.err;
    EXPECT_EQ(ReadFile("replace.txt"), "k=1\r\nwidth=20\r\nmaxwidth=10\r\nwidth=30\r\n");
    EXPECT_EQ(ReadFile("replace-all.txt"), "k=1\r\nwidth = 20\r\nwidth = 20\r\nwidth = 20\r\n");
    EXPECT_EQ(ReadFile("delete.txt"), "k=1\r\nmaxwidth=10\r\nwidth=30\r\n");
    EXPECT_EQ(ReadFile("delete-all.txt"), "k=1\r\n");
    EXPECT_EQ(ReadFile("after.txt"), "k=1\r\nwidth=10\r\nnew = $1\r\nmaxwidth=10\r\nwidth=30\r\n");
    EXPECT_EQ(ReadFile("before.txt"), "k=1\r\nnew\r\nwidth=10\r\nmaxwidth=10\r\nwidth=30\r\n");
    EXPECT_EQ(ReadFile("groups.txt"),
              "k=1\r\n10:width: [width=10]\r\n10:width:max [maxwidth=10]\r\n30:width: [width=30]\r\n");
}

TEST_F(CommandsTest, ReplaceAndInsertWarnWhenNothingMatchesAndMissingFilesStayMissing)
{
    WriteFile("f.txt", "a\nb");
    WriteFile("bangs.txt",
              "!GaldReplace f.txt zz y\n"
              "!GaldInsertBefore f.txt @a b@ y\n"
              "!GaldDelete f.txt zz\n"
              "!GaldReplaceAll missing.txt a b\n"
              "!GaldInsertAfter missing.txt a b\n"
              "!GaldDeleteAll missing.txt a\n"
              "!GaldToggleNoEscape\n"
              "!GaldReplace f.txt ^a.b_ y\n");
    const GaldricRun run = Run({"--script", "bangs.txt"});
    EXPECT_EQ(run.status, 5) << "warnings were shown\n" << run.err;
    EXPECT_EQ(Texts(run.boxes), (std::vector<std::string>{
                                    NotFound("zz", "f.txt", "\n\nReplace canceled!"),
                                    NotFound("a b", "f.txt", "\n\nInsertion canceled!"),
                                    NotFound("a", "missing.txt", "\n\nReplace canceled!", "The file does not exist."),
                                    NotFound("a", "missing.txt", "\n\nInsertion canceled!", "The file does not exist."),
                                    NotFound("\\^a\\.b\\_", "f.txt", "\n\nReplace canceled!"),
                                }));
    for (const Box& box : run.boxes) {
        EXPECT_EQ(box.title, "User Confirmation");
        EXPECT_EQ(box.style, "warning");
    }
    EXPECT_EQ(ReadFile("f.txt"), "a\r\nb\r\n") << "rewritten although nothing matched";
    EXPECT_EQ(Entries(), (std::vector<std::string>{"bangs.txt", "f.txt"}));
}

TEST_F(CommandsTest, PromptsFollowEachCommandsRules)
{
    WriteFile("replace.txt", WIDTHS);
    WriteFile("delete.txt", WIDTHS);
    WriteFile("insert.txt", WIDTHS);
    WriteFile("bangs.txt",
              "!GaldReplace replace.txt width width=20\n"
              "!GaldDelete delete.txt width\n"
              "!GaldInsertAfter insert.txt width new\n"
              "!GaldDeleteAll insert.txt ^k\n");
    // Replace: No, then Yes on the next match. Delete: No ends the search.
    // Insert: one offer, answered Yes. DeleteAll: no answer left, so the box
    // counts as not shown, which keeps the line; the run says so by its
    // status.
    const GaldricRun run = Run({"--set", "GaldricDebug", "--answer", "no", "--answer", "yes", "--answer", "no",
                                "--answer", "yes", "--script", "bangs.txt"});
    EXPECT_EQ(run.status, 6) << run.err;
    const std::string replaceDebug = "\n\nSearch String was:\nwidth\n\nReplace String was:\nwidth=20";
    EXPECT_EQ(Texts(run.boxes),
              (std::vector<std::string>{
                  "Do you want to replace\n\nwidth=10\nwith\nwidth=20\n\n in the file\n\nreplace.txt" + replaceDebug,
                  "Do you want to replace\n\nmaxwidth=10\nwith\nwidth=20\n\n in the file\n\nreplace.txt" + replaceDebug,
                  "Do you really want to delete\n\nwidth=10\n\n in the file\n\ndelete.txt\n\nSearch String was:\n\nwidth",
                  "Do you want to insert\n\nnew\nafter\nwidth=10\n\n in the file\n\ninsert.txt"
                  "\n\nSearch String was:\nwidth\n\nInsert String was:\nnew",
                  "Do you really want to delete\n\nk=1\n\n in the file\n\ninsert.txt\n\nSearch String was:\n\n^k",
              }));
    ASSERT_EQ(run.boxes.size(), 5u);
    EXPECT_EQ(run.boxes[0].style, "question");
    EXPECT_EQ(run.boxes[4].answer, "none");
    EXPECT_TRUE(run.boxes[4].unanswered);
    EXPECT_FALSE(run.boxes[3].unanswered);
    EXPECT_EQ(ReadFile("replace.txt"), "k=1\r\nwidth=10\r\nwidth=20\r\nwidth=30\r\n");
    EXPECT_EQ(ReadFile("delete.txt"), WIDTHS);
    EXPECT_EQ(ReadFile("insert.txt"), "k=1\r\nwidth=10\r\nnew\r\nmaxwidth=10\r\nwidth=30\r\n");
}

TEST_F(CommandsTest, SaveEvarWritesTheGivenOrTheShellsValue)
{
    WriteFile("settings.txt", "Height 3\nMaxWidth 5\n\tWidth 10\n");
    WriteFile("theme.txt", "; theme\n\tthemename old\nEmptyOne x\n");
    WriteFile("bangs.txt",
              "!GaldSaveEvar settings.txt Width 20\n"
              "!GaldSaveEvar theme.txt ThemeName\n"
              "!GaldSaveEvar theme.txt EmptyOne\n");
    const GaldricRun run =
        Run({"--set", "ThemeName=Dark Blue", "--set", "EmptyOne=", "--script", "bangs.txt"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(run.boxes.empty()) << run.err;
    EXPECT_EQ(ReadFile("settings.txt"), "Height 3\r\nWidth \"20\"\r\n\tWidth 10\r\n");
    EXPECT_EQ(ReadFile("theme.txt"), "; theme\r\nThemeName \"Dark Blue\"\r\nEmptyOne \"\"\r\n");
}

// Without a name the search would take the first line, whatever it holds.
TEST_F(CommandsTest, SaveEvarWithoutANameLeavesTheFileAndWarns)
{
    WriteFile("theme.txt", "; keep me\nWidth 1\n");
    WriteFile("bangs.txt", "!GaldSaveEvar theme.txt\n!GaldSaveEvar theme.txt @@ 20\n");
    const GaldricRun run = Run({"--script", "bangs.txt"});
    EXPECT_EQ(run.status, 5) << run.err;
    const std::string warning =
        "The file\n\ntheme.txt\n\nwasn't edited: no variable name was given.\n\nThe file was left as it was.";
    EXPECT_EQ(Texts(run.boxes), (std::vector<std::string>{warning, warning}));
    EXPECT_EQ(ReadFile("theme.txt"), "; keep me\nWidth 1\n");
}

// The value reaches the file as typed or as the shell holds it, in every
// mode, and each LF of a written text ends a line with CR LF.
TEST_F(CommandsTest, WrittenTextsAreWrittenAsGiven)
{
    WriteFile("s.rc", "path x\nname x\nmail x\n");
    WriteFile("bangs.txt",
              "!GaldToggleNoEscape\n"
              "!GaldSaveEvar s.rc Path @\\\\nas\\themes@\n"
              "!GaldToggleNoEscape\n"
              "!GaldSaveEvar s.rc Name @Tom & Jerry@\n"
              "!GaldSaveEvar s.rc Mail\n");
    GaldricRun run = Run({"--set", "Mail=me@example.com", "--script", "bangs.txt"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(run.boxes.empty()) << run.err;
    EXPECT_EQ(ReadFile("s.rc"), "Path \"\\\\nas\\themes\"\r\nName \"Tom & Jerry\"\r\nMail \"me@example.com\"\r\n");

    run = Run({"!GaldAppend", "nl.txt @a\nb@"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadFile("nl.txt"), "a\r\nb\r\n");
}

// A run that runs out of memory warns and leaves its file; the shell, here
// galdric, goes on and ends as usual.
TEST_F(CommandsTest, RunningOutOfMemoryLeavesTheFileAndTheShell)
{
    unsigned long long limit = 0;
    off_t lineSize = 0;
    if (UnderWine()) {
        if (!ThirtyTwoBit()) {
            GTEST_SKIP() << "no memory limit can be set on a 64-bit program under wine";
        }
        lineSize = off_t{3} << 30;
    } else {
        limit = 200ull << 20;
        lineSize = off_t{300} << 20;
    }
    // A file of one line of NUL bytes, made without writing it.
    {
        std::ofstream create("one-line.rc", std::ios::binary);
    }
    ASSERT_EQ(truncate("one-line.rc", lineSize), 0);
    // A template that copies a line of a megabyte 100,000 times.
    WriteFile("match.rc", std::string(1 << 20, 'a') + "\n");
    const struct {
        std::string file;
        std::string args;
    } cases[] = {{"one-line.rc", "one-line.rc b c"}, {"match.rc", "match.rc a+ @" + std::string(100000, '&') + "@"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        struct stat before {};
        ASSERT_EQ(stat(c.file.c_str(), &before), 0);
        RunOptions options;
        options.addressSpace = limit;
        // From a script: a Windows command line holds at most 32,767
        // characters.
        WriteFile("bang.txt", "!GaldReplace " + c.args + "\n");
        const GaldricRun run = Run({"--script", "bang.txt"}, options);
        EXPECT_EQ(run.status, 5) << "a warning was shown\n" << run.err;
        EXPECT_EQ(Texts(run.boxes), std::vector<std::string>{"The command couldn't finish its work on the file\n\n" +
                                                             c.file +
                                                             "\n\nThere is not enough memory.\n\nThe file was "
                                                             "left as it was."});
        struct stat after {};
        ASSERT_EQ(stat(c.file.c_str(), &after), 0);
        EXPECT_EQ(after.st_size, before.st_size);
        EXPECT_EQ(after.st_ino, before.st_ino);
    }
    EXPECT_EQ(ReadFile("match.rc"), std::string(1 << 20, 'a') + "\n");
    EXPECT_EQ(Entries(), (std::vector<std::string>{"bang.txt", "match.rc", "one-line.rc"}));
}

// Bytes the module does not understand stay as they are, however long a
// line is; every line ends with CR LF afterwards.
TEST_F(CommandsTest, TheRestOfTheFileSurvivesByteForByte)
{
    const std::string longLine(100000, 'q');
    WriteFile("f.txt", "key=1\n" + longLine + "\nnul\0and\x1a\r\nlone\rcr\r\r\nlast"s);
    const GaldricRun run = Run({"!GaldReplace", "f.txt ^key= key=2"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(run.boxes.empty());
    EXPECT_EQ(ReadFile("f.txt"), "key=2\r\n" + longLine + "\r\nnul\0and\x1a\r\nlone\rcr\r\r\nlast\r\n"s);
}

// A link stays a link and its target gets the new content. Another hard
// link of an edited file keeps the former content: the edit replaces the
// file under the name given.
// A symbolic link stays a link to the file edited; a file with other hard
// links is edited in place, so every name sees the new content.
TEST_F(CommandsTest, LinksAreKept)
{
    ASSERT_EQ(mkdir("real", 0755), 0);
    WriteFile("real/f.txt", "a\r\nb\r\n");
    ASSERT_EQ(symlink("real/f.txt", "link.txt"), 0);
    WriteFile("g.txt", "a\r\nb\r\n");
    ASSERT_EQ(link("g.txt", "other.txt"), 0);
    WriteFile("bangs.txt", "!GaldDelete link.txt ^a\n!GaldDelete g.txt ^b\n");
    const GaldricRun run = Run({"--script", "bangs.txt"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(run.boxes.empty()) << run.err;
    struct stat info;
    ASSERT_EQ(lstat("link.txt", &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    EXPECT_EQ(ReadFile("real/f.txt"), "b\r\n");
    EXPECT_EQ(Entries("real"), std::vector<std::string>{"f.txt"});
    EXPECT_EQ(ReadFile("g.txt"), "a\r\n");
    EXPECT_EQ(ReadFile("other.txt"), "a\r\n");
}

// A folder of its own file system, made read-only or small enough to fill.
class Mount {
public:
    Mount(const std::string& where, bool readOnly) : where(where)
    {
        mkdir(where.c_str(), 0755);
        mounted = geteuid() == 0 && mount("tmpfs", where.c_str(), "tmpfs", 0, "size=256k") == 0;
        readOnlyAfterWrite = readOnly;
    }
    ~Mount()
    {
        if (mounted) {
            umount2(where.c_str(), MNT_DETACH);
        }
    }
    bool Seal()
    {
        return !readOnlyAfterWrite || mount("tmpfs", where.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=256k") == 0;
    }
    bool mounted = false;

private:
    std::string where;
    bool readOnlyAfterWrite;
};

std::string Lines(int count)
{
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += "key" + std::to_string(i) + "=value\r\n";
    }
    return text;
}

// Several shells editing one file at once lose none of each other's
// updates: every edit reads what the one before it saved.
TEST_F(CommandsTest, ConcurrentEditsOfOneFileLoseNothing)
{
    constexpr int PROCESSES = 6;
    constexpr int EDITS = 10;
    WriteFile("f.txt", "header\r\n");
    std::vector<std::vector<std::string>> runs;
    for (int p = 0; p < PROCESSES; ++p) {
        std::string script;
        for (int i = 0; i < EDITS; ++i) {
            const std::string id = std::to_string(p) + "-" + std::to_string(i);
            script += "!GaldInsertAfter f.txt ^header @inserted " + id + "@\n";
            script += "!GaldAppend f.txt @appended " + id + "@\n";
        }
        const std::string name = "bangs" + std::to_string(p) + ".txt";
        WriteFile(name, script);
        runs.push_back({"--script", name});
    }
    for (const GaldricRun& run : RunTogether(runs)) {
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(run.boxes.empty()) << run.err;
    }
    const std::string after = ReadFile("f.txt");
    int inserted = 0;
    int appended = 0;
    for (std::size_t at = 0; (at = after.find("inserted ", at)) != std::string::npos; ++at) {
        ++inserted;
    }
    for (std::size_t at = 0; (at = after.find("appended ", at)) != std::string::npos; ++at) {
        ++appended;
    }
    EXPECT_EQ(inserted, PROCESSES * EDITS) << "lost inserts";
    EXPECT_EQ(appended, PROCESSES * EDITS) << "lost appends";
    EXPECT_EQ(after.compare(0, 8, "header\r\n"), 0);
}

// Past the file-size limit a write fails instead of ending galdric: the
// edit and the append are told, and the file keeps its bytes.
TEST_F(CommandsTest, AFileSizeLimitFailsTheWriteAndIsTold)
{
    if (UnderWine()) {
        GTEST_SKIP() << "wine needs to write more than the limit allows to start";
    }
    const std::string before = Lines(1000);
    WriteFile("f.txt", before);
    RunOptions options;
    options.fileSize = before.size();
    WriteFile("bangs.txt", "!GaldReplaceAll f.txt ^key @a longer line than the line was before@\n"
                           "!GaldAppend f.txt @one more line@\n");
    const GaldricRun run = Run({"--script", "bangs.txt"}, options);
    EXPECT_EQ(run.status, 5) << run.err;
    ASSERT_EQ(run.boxes.size(), 2u) << run.err;
    EXPECT_EQ(ReasonIn(run.boxes[0].text, SaveFailedHead("f.txt")), "File too large");
    EXPECT_EQ(ReasonIn(run.boxes[1].text, "The line couldn't be added to the file\n\nf.txt"), "File too large");
    EXPECT_EQ(ReadFile("f.txt"), before);
    EXPECT_EQ(Entries(), (std::vector<std::string>{"bangs.txt", "f.txt"}));
}

// A read-only file system fails the save after the questions were asked
// as usual; a full disk fails while the new lines are written. Either way
// the warning gives the system's reason and nothing of the run is left.
TEST_F(CommandsTest, AWriteBackThatFailsLeavesTheOriginal)
{
    struct Case {
        const char* folder;
        bool readOnly;
        int lines;
        std::vector<std::string> settings;
        std::size_t prompts;
        const char* reason;
    } cases[] = {{"read-only", true, 3,
                  {"--set", "GaldricConfirmation", "--answer", "yes", "--answer", "yes", "--answer", "yes"}, 3,
                  "Read-only file system"},
                 {"full", false, 10000, {}, 0, "No space left on device"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        Mount disk(folder + "/" + c.folder, c.readOnly);
        if (!disk.mounted) {
            SKIP_OUTSIDE_CI("needs root to mount a small file system");
        }
        const std::string file = std::string(c.folder) + "/f.txt";
        const std::string before = Lines(c.lines);
        WriteFile(file, before);
        ASSERT_TRUE(disk.Seal());
        std::vector<std::string> args = c.settings;
        args.insert(args.end(), {"!GaldReplaceAll", file + " ^key @a longer line than the line was before@"});
        const GaldricRun run = Run(args);
        EXPECT_EQ(run.status, 5) << "a warning was shown\n" << run.err;
        ASSERT_EQ(run.boxes.size(), c.prompts + 1) << run.err;
        const std::string reason = ReasonIn(run.boxes.back().text, SaveFailedHead(file));
        EXPECT_FALSE(reason.empty()) << run.boxes.back().text;
        if (!UnderWine()) {
            EXPECT_EQ(reason, c.reason);
        }
        EXPECT_EQ(ReadFile(file), before);
        EXPECT_EQ(Entries(c.folder), std::vector<std::string>{"f.txt"});
    }
}

} // namespace
