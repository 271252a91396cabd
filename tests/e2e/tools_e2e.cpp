// galdric's own tools through the real program: --dry-run shows what the
// bangs would write and leaves every file as it was; --explain shows how
// the arguments are read and what the search text compiles to.
#include "tests/e2e/e2e.h"
#include "tests/host/apply_diff.h"

#include <cstdlib>
#include <sys/wait.h>
#include <dirent.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Files = std::vector<std::pair<std::string, std::string>>;

const std::string WIDTHS = "k=1\r\nwidth=10\r\nmaxwidth=10\r\nwidth=30\r\n";

// reason: why no line could match, when it was not that none did.
std::string NotFound(const std::string& search, const std::string& file, const char* closing,
                     const std::string& reason = "")
{
    // The reason gets its blank line here, while closing brings its own, as in "\n\nReplace
    // canceled!". With no reason the closing follows straight after the file name.
    return "The given Search String\n\n" + search + "\n\nwasn't found in the file\n\n" + file +
           (reason.empty() ? "" : "\n\n" + reason) + closing;
}

// Reduces the boxes to their texts, in the order shown, so that one comparison covers their
// number, order and wording. Other facts of a box, such as whether it went unanswered, are not
// compared this way.
std::vector<std::string> Texts(const std::vector<Box>& boxes)
{
    std::vector<std::string> texts;
    for (const Box& box : boxes) {
        texts.push_back(box.text);
    }
    return texts;
}

// Output of the program's text mode, as written natively: under wine each
// line of text output ends with CR LF.
std::string AsText(std::string out)
{
    // Erases the CR alone, and the next search starts at the LF that moved into its place. So
    // "\r\r\n" becomes "\r\n": one CR goes for each line end, and a CR that belonged to the text
    // stays. The diffs of a dry run are compared without this function, because their CRs are part
    // of what is tested.
    for (std::size_t at = 0; (at = out.find("\r\n", at)) != std::string::npos;) {
        out.erase(at, 1);
    }
    return out;
}

// Cuts the dry run's output into the diff of each file, in order.
std::vector<std::pair<std::string, std::string>> DiffsByFile(const std::string& out)
{
    // Each pass takes one diff from pos up to the next header. The pieces are cut without a gap,
    // so joined together they give the output again, and each still has its own "--- " and "+++ "
    // lines, as ApplyUnifiedDiff gets them.
    std::vector<std::pair<std::string, std::string>> diffs;
    std::size_t pos = 0;
    while (pos < out.size()) {
        const std::size_t nameEnd = out.find('\n', pos);
        // The name follows the four bytes of "--- ". In "--- w.txt\n" at pos 0 the line end is at
        // 9, so the name is the 9 - 0 - 4 = 5 bytes from 4 on.
        const std::string name = out.substr(pos + 4, nameEnd - pos - 4);
        const std::string header = "\n--- ";
        std::size_t next = nameEnd;
        // The next diff begins at a "--- " line followed by its "+++ " line.
        for (;; next += header.size()) {
            // The header alone proves nothing: a removed line that begins with "-- " also appears
            // as "--- " in a hunk. A place that fails the test below is stepped over by the
            // header's length, and the search goes on behind it.
            next = out.find(header, next);
            if (next == std::string::npos) {
                break;
            }
            const std::size_t lineEnd = out.find('\n', next + 1);
            // The header found begins with the line end before "--- ", so the name starts 5 bytes
            // after next. The line below must then be "+++ " with that same name, or this is a
            // line of the hunk.
            const std::string other = out.substr(next + 5, lineEnd - next - 5);
            const std::string plus = "+++ " + other + "\n";
            if (out.compare(lineEnd + 1, plus.size(), plus) == 0) {
                break;
            }
        }
        // next is the line end that closes the last line of this diff, so it stays with this diff
        // and the following one begins at its "--- ". With no header left, the diff runs to the
        // end of the output.
        const std::size_t end = next == std::string::npos ? out.size() : next + 1;
        diffs.emplace_back(name, out.substr(pos, end - pos));
        pos = end;
    }
    return diffs;
}

// The base of the suites below. Its snapshot turns the folder into one map, so that a single
// comparison shows a file that was made, removed or changed, wherever it lies.
class ToolsTest : public GaldricTest {
protected:
    // Every entry under the test's folder, with its bytes ("/" for a folder).
    std::map<std::string, std::string> Snapshot(const std::string& where = ".")
    {
        std::map<std::string, std::string> entries;
        for (const std::string& name : Entries(where)) {
            // Names at the top go without "./", so that a key is spelled as the cases and the
            // diffs spell the file, such as "w.txt" or "sub/f.txt". The dry run test looks up a
            // diff's name in this map and depends on that.
            const std::string path = where == "." ? name : where + "/" + name;
            struct stat info;
            if (stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
                // A folder has an entry of its own, so that an empty folder left behind by a run
                // shows up too. A file that holds the single byte "/" would look the same here.
                entries[path] = "/";
                // The inner call gets the path and builds its keys from it, so they are already
                // full and can be merged in as they are.
                const auto inner = Snapshot(path);
                entries.insert(inner.begin(), inner.end());
            } else {
                // An entry whose stat fails, such as a link that leads nowhere, comes here too and
                // is still listed by its name.
                entries[path] = ReadFile(path);
            }
        }
        return entries;
    }
};

// --dry-run

struct DryRunCase {
    // Also the name of the test, through the function at the end of the suite. It must be unique
    // within the suite, and googletest takes letters, digits and underscores there.
    const char* name;
    // Written before the first run. A name may hold one folder, as in "sub/f.txt"; the test makes
    // that one level and no deeper.
    Files files;
    std::string script;  // when not empty, run with --script instead of bang
    // The command and its arguments as two words, as they stand on the command line. Left unused
    // when script is set.
    std::vector<std::string> bang;
    std::vector<std::string> options;
    // Compared byte for byte, CRs included. Empty when the bangs would leave the files as they
    // are.
    std::string diff;
    // The status of the dry run: 0 for nothing to change, 1 for a diff shown, 5 for a warning, 4
    // for an unknown command. The real run must end with the same status, except that 1 becomes 0
    // there.
    int status;
    // The texts of the warnings and questions in order, the same for the dry run and the real one.
    std::vector<std::string> boxes;
};

// googletest finds this function by the type of its argument, so it must stay in the namespace of
// the struct. Without it a failure would print the bytes of the struct instead of the case's name.
void PrintTo(const DryRunCase& c, std::ostream* out)
{
    *out << c.name;
}

// Eleven files named in one script, none of them there: each warning
// names its own file.
DryRunCase ElevenMissingFiles()
{
    // The expected diff stays empty and the status is 5. The loop adds a bang and its box
    // together, so the boxes are expected in the order of the script, f1.txt first and f11.txt
    // last.
    DryRunCase c{"EachOfElevenFilesKeepsItsName", {}, "", {}, {}, "", 5, {}};
    for (int i = 1; i <= 11; ++i) {
        const std::string name = "f" + std::to_string(i) + ".txt";
        c.script += "!GaldReplace " + name + " a b\n";
        c.boxes.push_back(NotFound("a", name, "\n\nReplace canceled!", "The file does not exist."));
    }
    return c;
}

// Both runs of a case get their command line from here, so that they differ in --dry-run and in
// nothing else.
class DryRunTest : public ToolsTest, public ::testing::WithParamInterface<DryRunCase> {
protected:
    std::vector<std::string> Arguments(bool dryRun)
    {
        // A copy, since the parameter is shared and constant. The options stand before the bang.
        std::vector<std::string> args = GetParam().options;
        if (dryRun) {
            args.push_back("--dry-run");
        }
        // A case with a script runs it from bangs.txt, which the test writes beforehand, and its
        // bang is not looked at.
        if (GetParam().script.empty()) {
            args.insert(args.end(), GetParam().bang.begin(), GetParam().bang.end());
        } else {
            args.insert(args.end(), {"--script", "bangs.txt"});
        }
        return args;
    }
};

// Nothing can be created in a folder that does not exist: the dry run
// warns as the real run does, in the system's words, and creates nothing.
TEST_F(ToolsTest, ADryRunOfAnAppendIntoAMissingFolderWarnsAsTheRealOne)
{
    const GaldricRun dry = Run({"--dry-run", "!GaldAppend", "nowhere/x.txt y"});
    EXPECT_EQ(dry.status, 5) << dry.err;
    EXPECT_EQ(dry.out, "");
    ASSERT_EQ(dry.boxes.size(), 1u) << dry.err;
    // The reason is worded by the system and differs from one to another, so no text is expected
    // here. It is enough that there is one, and that the real run below gives the same box.
    const std::string reason = ReasonIn(dry.boxes[0].text, "The line couldn't be added to the file\n\nnowhere/x.txt");
    EXPECT_FALSE(reason.empty()) << dry.boxes[0].text;
    // Neither the file nor the folder "nowhere" may have been made. This must be looked at before
    // the real run, which could otherwise hide what the dry run did.
    EXPECT_TRUE(Entries().empty());
    const GaldricRun real = Run({"!GaldAppend", "nowhere/x.txt y"});
    EXPECT_EQ(real.status, 5) << real.err;
    EXPECT_EQ(Texts(real.boxes), Texts(dry.boxes));
    EXPECT_TRUE(Entries().empty());
}

// The dry run prints the diff and the boxes of the case and changes no
// entry of the folder. Then the same bangs run for real: their boxes are
// the dry run's, and each diff, applied to the file as it was, gives what
// the real run wrote.
TEST_P(DryRunTest, ShowsWhatTheRealRunDoesAndTouchesNothing)
{
    const DryRunCase& c = GetParam();
    for (const auto& [name, bytes] : c.files) {
        if (name.find('/') != std::string::npos) {
            // Makes the part before the last slash, "sub" for "sub/f.txt". The result is not
            // looked at, so a second file in the same folder does no harm.
            mkdir(name.substr(0, name.rfind('/')).c_str(), 0755);
        }
        WriteFile(name, bytes);
    }
    if (!c.script.empty()) {
        WriteFile("bangs.txt", c.script);
    }
    // Taken after bangs.txt is written, so that the script is part of the state before the run and
    // does not count as a change.
    const auto before = Snapshot();

    const GaldricRun dry = Run(Arguments(true));
    EXPECT_EQ(dry.status, c.status) << dry.err;
    EXPECT_EQ(dry.out, c.diff);
    EXPECT_EQ(Texts(dry.boxes), c.boxes);
    // This must hold for the rest of the test to mean anything: the real run starts from the same
    // folder, and the diffs are applied to the bytes in before.
    EXPECT_EQ(Snapshot(), before) << "the dry run changed the folder";

    const GaldricRun real = Run(Arguments(false));
    // Status 1 tells that a dry run has changes to show. The real run makes those changes and ends
    // with 0, while a warning or an unknown command gives both runs the same status.
    EXPECT_EQ(real.status, c.status == 1 ? 0 : c.status) << real.err;
    EXPECT_EQ(Texts(real.boxes), Texts(dry.boxes));
    // Begins as the folder was, so that a file without a diff is expected to keep its bytes, and a
    // file the real run changed without showing it makes the comparison at the end fail.
    std::map<std::string, std::string> expected = before;
    for (const auto& [name, diff] : DiffsByFile(dry.out)) {
        const auto old = before.find(name);
        // A file that was not there is taken as empty, which fits a diff that begins with "@@
        // -0,0". Its name then becomes a new entry in expected.
        const AppliedDiff applied = ApplyUnifiedDiff(old == before.end() ? "" : old->second, diff);
        EXPECT_EQ(applied.error, "") << name << "\n" << diff;
        expected[name] = applied.after;
    }
    EXPECT_EQ(Snapshot(), expected) << "the real run did not do what the dry run showed";
}

// When a script earns several statuses, 4 for an unknown command wins over 5 for a warning, and 5
// over 1 for a change. A warned bang can still show a diff: "x\n" becomes "x\r\n" though nothing
// matched. In SeveralBangsOnOneFileEditOneCopy the lines one, two, three become one, 2, three,
// then 2, three, then 2, three, four, so the single hunk covers three lines on both sides.
INSTANTIATE_TEST_SUITE_P(
    Cases, DryRunTest,
    ::testing::Values(
        // The CRs of the file appear in the diff as they are written.
        DryRunCase{"ReplaceShowsTheLineWithThreeLinesAround", {{"w.txt", WIDTHS}}, "",
                   {"!GaldReplace", "w.txt width width=20"}, {},
                   "--- w.txt\n+++ w.txt\n@@ -1,4 +1,4 @@\n k=1\r\n-width=10\r\n+width=20\r\n maxwidth=10\r\n"
                   " width=30\r\n",
                   1, {}},
        DryRunCase{"NothingToChangeIsStatusZero", {{"w.txt", WIDTHS}}, "", {"!GaldDeleteAll", "w.txt zzz"}, {}, "", 0,
                   {}},
        // A write-back gives every line a CR LF, even when no line matched.
        DryRunCase{"LineEndsTheWriteBackWouldChange", {{"f.txt", "a\nb"}}, "", {"!GaldDelete", "f.txt zzz"}, {},
                   "--- f.txt\n+++ f.txt\n@@ -1,2 +1,2 @@\n-a\n-b\n\\ No newline at end of file\n+a\r\n+b\r\n", 1,
                   {}},
        DryRunCase{"AppendToAMissingFileIsADiffFromNothing", {}, "", {"!GaldAppend", "new.txt @hello \\#1@"}, {},
                   "--- new.txt\n+++ new.txt\n@@ -0,0 +1,1 @@\n+hello $1\r\n", 1, {}},
        DryRunCase{"AWarningIsStatusFive", {{"w.txt", WIDTHS}}, "", {"!GaldReplace", "w.txt zzz y"}, {}, "", 5,
                   {NotFound("zzz", "w.txt", "\n\nReplace canceled!")}},
        DryRunCase{"AWarningWinsOverAChange", {{"f.txt", "x\n"}}, "", {"!GaldReplace", "f.txt zzz y"}, {},
                   "--- f.txt\n+++ f.txt\n@@ -1,1 +1,1 @@\n-x\n+x\r\n", 5,
                   {NotFound("zzz", "f.txt", "\n\nReplace canceled!")}},
        DryRunCase{"AnUnknownCommandWinsOverAWarningAndAChange", {{"f.txt", "x\n"}},
                   "!GaldReplace f.txt zzz y\n!GaldNoSuchBang f.txt\n", {}, {},
                   "--- f.txt\n+++ f.txt\n@@ -1,1 +1,1 @@\n-x\n+x\r\n", 4,
                   {NotFound("zzz", "f.txt", "\n\nReplace canceled!")}},
        DryRunCase{"AMissingFileStaysMissing", {}, "", {"!GaldInsertAfter", "missing.txt a b"}, {}, "", 5,
                   {NotFound("a", "missing.txt", "\n\nInsertion canceled!", "The file does not exist.")}},
        // Each bang sees what the earlier ones wrote, whatever the name's
        // spelling; the diff is named as the file was first named.
        DryRunCase{"SeveralBangsOnOneFileEditOneCopy", {{"f.txt", "one\r\ntwo\r\nthree\r\n"}},
                   "!GaldReplace f.txt ^two 2\n!GaldDelete ./f.txt ^one\n!GaldAppend @f.txt@ four\n", {}, {},
                   "--- f.txt\n+++ f.txt\n@@ -1,3 +1,3 @@\n-one\r\n-two\r\n+2\r\n three\r\n+four\r\n", 1, {}},
        DryRunCase{"FilesInTheOrderTheyWereNamed", {}, "!GaldAppend b.txt x\n!GaldAppend a.txt y\n", {}, {},
                   "--- b.txt\n+++ b.txt\n@@ -0,0 +1,1 @@\n+x\r\n--- a.txt\n+++ a.txt\n@@ -0,0 +1,1 @@\n+y\r\n", 1,
                   {}},
        DryRunCase{"AnsweredNoChangesNothing", {{"w.txt", WIDTHS}}, "", {"!GaldDelete", "w.txt ^width"},
                   {"--set", "GaldricConfirmation", "--answer", "no"}, "", 0,
                   {"Do you really want to delete\n\nwidth=10\n\n in the file\n\nw.txt"}},
        DryRunCase{"AnsweredYesShowsTheDeletion", {{"w.txt", WIDTHS}}, "", {"!GaldDelete", "w.txt ^width"},
                   {"--set", "GaldricConfirmation", "--answer", "yes"},
                   "--- w.txt\n+++ w.txt\n@@ -1,4 +1,3 @@\n k=1\r\n-width=10\r\n maxwidth=10\r\n width=30\r\n", 1,
                   {"Do you really want to delete\n\nwidth=10\n\n in the file\n\nw.txt"}},
        DryRunCase{"TheToggleHoldsForTheBangsAfterIt", {{"d.txt", "a.b\r\naxb\r\n"}},
                   "!GaldToggleNoEscape\n!GaldReplaceAll d.txt a.b @x&@\n", {}, {},
                   "--- d.txt\n+++ d.txt\n@@ -1,2 +1,2 @@\n-a.b\r\n+x&\r\n axb\r\n", 1, {}},
        DryRunCase{"AFileInAFolder", {{"sub/f.txt", "a\r\n"}}, "", {"!GaldInsertAfter", "sub/f.txt ^a b"}, {},
                   "--- sub/f.txt\n+++ sub/f.txt\n@@ -1,1 +1,2 @@\n a\r\n+b\r\n", 1, {}},
        DryRunCase{"SaveVariable", {{"s.rc", "Height 3\r\nMaxWidth 5\r\n"}}, "", {"!GaldSaveEvar", "s.rc Width 20"},
                   {}, "--- s.rc\n+++ s.rc\n@@ -1,2 +1,2 @@\n Height 3\r\n-MaxWidth 5\r\n+Width \"20\"\r\n", 1, {}},
        // A prompt names the file as the user did, in every piece that
        // names it.
        DryRunCase{"PromptsNameTheUsersFile", {{"w.txt", WIDTHS}}, "", {"!GaldInsertBefore", "w.txt ^k top"},
                   {"--set", "GaldricDebug", "--answer", "no"}, "", 0,
                   {"Do you want to insert\n\ntop\nbefore\nk=1\n\n in the file\n\nw.txt\n\nSearch String was:\n^k"
                    "\n\nInsert String was:\ntop"}},
        ElevenMissingFiles()),
    [](const ::testing::TestParamInfo<DryRunCase>& info) { return std::string(info.param.name); });

// One changed line of a file of 100000: one small hunk.
TEST_F(ToolsTest, DryRunOfALargeFilePrintsOnlyTheHunk)
{
    std::string lines;
    for (int i = 1; i <= 100000; ++i) {
        lines += "line " + std::to_string(i) + "\r\n";
    }
    WriteFile("big.txt", lines);
    // The search text holds a blank, so it is quoted with @...@, and it is tied to the line's
    // start with ^ and to its end with _.
    const GaldricRun run = Run({"--dry-run", "!GaldReplace", "big.txt @^line 50000_@ changed"});
    EXPECT_EQ(run.status, 1) << run.err;
    // The hunk begins three lines before the change, at 50000 - 3 = 49997, and spans 3 + 1 + 3 = 7
    // lines. The line count stays the same, so both sides carry the same numbers.
    EXPECT_EQ(run.out, "--- big.txt\n+++ big.txt\n@@ -49997,7 +49997,7 @@\n line 49997\r\n line 49998\r\n"
                       " line 49999\r\n-line 50000\r\n+changed\r\n line 50001\r\n line 50002\r\n line 50003\r\n");
    EXPECT_EQ(ReadFile("big.txt"), lines);
}

// The copies live in the system's temporary folder, and go with the run.
TEST_F(ToolsTest, DryRunLeavesNothingInTheTemporaryFolder)
{
    if (UnderWine()) {
        GTEST_SKIP() << "wine keeps its own temporary folder, whatever TMPDIR says";
    }
    // A folder beside the test's own and not inside it, so that it does not count among the test's
    // entries. mkdtemp writes the final name over the six X, which is why it gets the string's own
    // buffer.
    std::string temporary = folder + "-tmp-XXXXXX";
    ASSERT_NE(mkdtemp(&temporary[0]), nullptr);
    WriteFile("f.txt", "a\n");
    // A file that is there, one that is not, and one whose folder is missing too. A Delete that
    // finds nothing gives no warning, so the two changes before it decide the status, which is 1.
    WriteFile("bangs.txt", "!GaldReplace f.txt a b\n!GaldAppend new.txt x\n!GaldDelete nowhere/f.txt a\n");
    RunOptions options;
    options.environment = {{"TMPDIR", temporary}};
    const GaldricRun run = Run({"--dry-run", "--script", "bangs.txt"}, options);
    EXPECT_EQ(run.status, 1) << run.err;
    // Looked at while the folder still exists. The rmdir below removes an empty folder and nothing
    // more.
    EXPECT_EQ(Entries(temporary), std::vector<std::string>{});
    rmdir(temporary.c_str());

    // With no place for its copies the dry run must refuse with status 2. Falling back on the
    // files themselves would break its promise, so f.txt is read once more at the end.
    options.environment = {{"TMPDIR", folder + "/no-such-folder"}};
    const GaldricRun refused = Run({"--dry-run", "!GaldAppend", "f.txt x"}, options);
    EXPECT_EQ(refused.status, 2);
    EXPECT_NE(refused.err.find("cannot make a folder for the copies"), std::string::npos) << refused.err;
    EXPECT_EQ(ReadFile("f.txt"), "a\n");
}

// --explain

struct ExplainCase {
    const char* name;
    std::vector<std::string> args;  // after --explain --json
    // May hold the marks <PATH> and <DRIVE PATH>, because the full path depends on the test's
    // folder and on the system. The test puts the paths in before it compares.
    std::string json;               // the objects, one a line
    // 0 even for a search text that does not compile, since explaining that is a success; 4 for a
    // command that the module does not know.
    int status;
};

void PrintTo(const ExplainCase& c, std::ostream* out)
{
    *out << c.name;
}

// One test body serves two suites, Patterns and Tokens, which differ in what their cases look at.
class ExplainTest : public ToolsTest, public ::testing::WithParamInterface<ExplainCase> {};

// The full path that f.txt, a name in the test's folder, resolves to, as
// a JSON string's bytes: under wine the folder is on drive Z.
std::string FullPathJson(bool wine, const std::string& folder, const std::string& name)
{
    if (!wine) {
        return folder + "/" + name;
    }
    // For a folder /tmp/t and the name f.txt this gives Z:\\tmp\\t\\f.txt: each slash becomes a
    // backslash, and a JSON string writes a backslash as two.
    std::string path = "Z:" + folder + "/" + name;
    std::string json;
    for (const char c : path) {
        json += c == '/' ? "\\\\" : std::string(1, c);
    }
    return json;
}

std::string Replaced(std::string json, const std::string& mark, const std::string& text)
{
    // The search goes on behind the text just put in, so a text that holds the mark itself is not
    // replaced again. JsonText needs this when it turns one backslash into two; otherwise the loop
    // would not end. The mark must not be empty, for an empty one is found at every place.
    for (std::size_t at = 0; (at = json.find(mark, at)) != std::string::npos; at += text.size()) {
        json.replace(at, mark.size(), text);
    }
    return json;
}

std::string WithFullPath(const std::string& json, const std::string& full)
{
    return Replaced(json, "<PATH>", full);
}

// A name that begins with a drive is a full path on Windows; elsewhere it
// is a name in the current folder.
std::string DrivePathJson(bool wine, const std::string& folder)
{
    // Already in JSON form: the name itself is C:\My Files\a\#.txt. Away from Windows its
    // backslashes are plain characters of a name, so the folder is simply put before it.
    const std::string name = "C:\\\\My Files\\\\a\\\\#.txt";
    return wine ? name : folder + "/" + name;
}

TEST_P(ExplainTest, PrintsHowTheArgumentsAreReadAndTouchesNothing)
{
    // The argument list is built in place by a function that captures nothing; it can call
    // GetParam because that is a static member.
    const GaldricRun run = Run([] {
        std::vector<std::string> args = {"--explain", "--json"};
        args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
        return args;
    }());
    EXPECT_EQ(run.status, GetParam().status) << run.err;
    // f.txt is not in the folder in these cases. The full path is worked out from the name, and
    // both marks are filled in for each case, whether it uses them or not.
    EXPECT_EQ(AsText(run.out), Replaced(WithFullPath(GetParam().json, FullPathJson(UnderWine(), folder, "f.txt")),
                                        "<DRIVE PATH>", DrivePathJson(UnderWine(), folder)));
    EXPECT_EQ(Entries(), std::vector<std::string>{}) << "the explanation touched a file";
}

// Begins with a comma, because it continues an object that the caller has opened. The tokens are
// JSON objects already and are joined as they are, with no comma before the first.
std::string Tokens(const std::vector<std::string>& tokens)
{
    std::string out = ", \"tokens\": [";
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        out += (i > 0 ? ", " : "") + tokens[i];
    }
    return out + "]";
}

// Every bang of these cases names f.txt, which check would warn about.
const std::string RELATIVE_F_TXT =
    "{\"column\": 1, \"check\": \"relative-file-name\", \"message\": \"the file name 'f.txt' is relative: it "
    "resolves against the shell's folder, not the theme's\", \"hint\": \"begin it with $ThemeDir$ or another full "
    "path\"}";

// What follows a bang's facts: the text as written, the full path of
// f.txt, the text ignored, and the warnings after the one on f.txt.
std::string Reading(const std::string& writtenJson, const std::string& warnings = "",
                    const std::string& ignoredJson = "")
{
    // The warning on f.txt comes first in the list, so a caller's own warnings must begin with ",
    // ". The closing brace of the object is left to the caller.
    return ", \"written\": \"" + writtenJson + "\", \"path\": \"<PATH>\", \"ignored\": \"" + ignoredJson +
           "\", \"warnings\": [" + RELATIVE_F_TXT + warnings + "]";
}

// The object of a Delete of f.txt: the hints follow the search text.
std::string DeleteObject(const std::string& argumentsJson, const std::string& searchJson, const std::string& facts,
                         const std::string& warnings = "")
{
    // The arguments and the search text are given apart because quotes make them differ: for
    // "f.txt @@" the arguments end in "@@" while the search text is empty. The facts come without
    // a leading comma, unlike the warnings.
    return "{\"command\": \"!GaldDelete\", \"arguments\": \"f.txt " + argumentsJson +
           "\", \"known\": true, \"no_escape\": false" +
           Tokens({"{\"role\": \"file name\", \"text\": \"f.txt\", \"from_escape\": []}",
                   "{\"role\": \"search text\", \"text\": \"" + searchJson + "\", \"from_escape\": []}"}) +
           ", \"search_text\": \"" + searchJson + "\", " + facts + Reading("f.txt " + argumentsJson, warnings) +
           "}\n";
}

// Doubles backslashes and nothing else, which is enough for the patterns in these cases. A pattern
// with a double quote or a TAB would need JsonText.
std::string Json(const std::string& text)
{
    std::string json;
    for (const char c : text) {
        json += c == '\\' ? "\\\\" : std::string(1, c);
    }
    return json;
}

ExplainCase Pattern(const char* name, const std::string& pattern, const std::string& facts)
{
    // The program gets the pattern as it is, and the expected JSON gets the escaped form. The
    // pattern stands without quotes after the file name, so it must not hold a blank: the rest
    // would become another token.
    const std::string json = Json(pattern);
    return ExplainCase{name, {"!GaldDelete", "f.txt " + pattern}, DeleteObject(json, json, facts), 0};
}

// A search text that does not compile: the engine's message, and check's
// warning at the search text.
ExplainCase Failing(const char* name, const std::string& pattern, const std::string& error)
{
    // The warning points at column 7 because "f.txt " takes the first six. The error goes into the
    // JSON as given, so a message with a backslash must be passed already escaped, as the trailing
    // backslash case does.
    const std::string json = Json(pattern);
    return ExplainCase{name,
                       {"!GaldDelete", "f.txt " + pattern},
                       DeleteObject(json, json, "\"compiles\": false, \"error\": \"" + error + "\"",
                                    ", {\"column\": 7, \"check\": \"pattern-error\", \"message\": \"the search text '" +
                                        json + "' does not compile: " + error +
                                        "\", \"hint\": \"no line matches it; the patterns are in section 6 of "
                                        "Galdric.txt\"}"),
                       0};
}

std::string Sets(int count)
{
    // The set [!-~] holds 94 characters, from 33 to 126, which makes a large program from a short
    // text. The expected size for 334 sets fits 98 bytes a set and 7 around them: 334 * 98 + 7 =
    // 32739. One more set is refused as too big.
    std::string sets;
    for (int i = 0; i < count; ++i) {
        sets += "[!-~]";
    }
    return sets;
}

// For the patterns about which the engine reports none of the three, such as one that begins with
// a group, a set or alternatives, or the empty one.
const std::string NO_HINTS = "\"start_char\": null, \"anchored\": false, \"required_text\": null";

// The cases that expect a required text begin with a starred piece. "a*b" gives "b"; "x*ab.cd"
// gives "cd", the later of two equally long texts; ".*abc(defg)hi" gives "abc", because the longer
// "defg" stands in a group. The warning for "@@" is at column 8, behind the opening quote at
// column 7, while a search text without quotes is reported at column 7.
INSTANTIATE_TEST_SUITE_P(
    Patterns, ExplainTest,
    ::testing::Values(
        // Sizes count every byte of the program, the magic byte included.
        Pattern("Literal", "abc",
                "\"compiles\": true, \"program_size\": 14, \"start_char\": \"a\", \"anchored\": false, "
                "\"required_text\": null"),
        Pattern("StarFirst", "a*b",
                "\"compiles\": true, \"program_size\": 20, \"start_char\": null, \"anchored\": false, "
                "\"required_text\": \"b\""),
        Pattern("StarLast", "ab*",
                "\"compiles\": true, \"program_size\": 20, \"start_char\": \"a\", \"anchored\": false, "
                "\"required_text\": null"),
        Pattern("Anchored", "^ab_",
                "\"compiles\": true, \"program_size\": 19, \"start_char\": null, \"anchored\": true, "
                "\"required_text\": null"),
        Pattern("RepeatedGroup", "(ab)*", "\"compiles\": true, \"program_size\": 34, " + NO_HINTS),
        Pattern("OfTwoEqualLiteralsTheLater", "x*ab.cd",
                "\"compiles\": true, \"program_size\": 30, \"start_char\": null, \"anchored\": false, "
                "\"required_text\": \"cd\""),
        Pattern("NotInsideAGroup", ".*abc(defg)hi",
                "\"compiles\": true, \"program_size\": 43, \"start_char\": null, \"anchored\": false, "
                "\"required_text\": \"abc\""),
        Pattern("TwoAlternatives", "ab|cd", "\"compiles\": true, \"program_size\": 22, " + NO_HINTS),
        // An empty search text compiles and matches every line, which no
        // Delete means.
        ExplainCase{"Empty", {"!GaldDelete", "f.txt @@"},
                    DeleteObject("@@", "", "\"compiles\": true, \"program_size\": 10, " + NO_HINTS,
                                 ", {\"column\": 8, \"check\": \"empty-search-text\", \"message\": \"the search "
                                 "text is empty: it matches every line, so the bang deletes the first line\", "
                                 "\"hint\": \"give the text to look for after the file name; ^ and _ tie it to the "
                                 "line's start and end\"}"),
                    0},
        Pattern("LargestProgram", Sets(334), "\"compiles\": true, \"program_size\": 32739, " + NO_HINTS),
        // The engine's own messages.
        Failing("TooBig", Sets(335), "regexp too big"),
        Failing("UnmatchedParenthesis", "(a", "unmatched ()"),
        Failing("NestedOperators", "a**", "nested *?+"),
        Failing("OperatorFirst", "*a", "?+* follows nothing"),
        Failing("EmptyOperand", "^*", "*+ operand could be empty"),
        Failing("Range", "[b-a]", "invalid [] range"),
        Failing("UnclosedSet", "[]", "unmatched []"),
        Failing("TenGroups", "((((((((((a))))))))))", "too many ()"),
        Failing("TrailingBackslash", "ab\\", "trailing \\\\")),
    [](const ::testing::TestParamInfo<ExplainCase>& info) { return std::string(info.param.name); });

const std::string FILE_TOKEN = "{\"role\": \"file name\", \"text\": \"f.txt\", \"from_escape\": []}";

// The numbers in from_escape are positions in the finished text, counted from 0: "a\#b" becomes
// "a$b" with the mark at 1, and "x \=y\=" becomes x "y" with marks at 2 and 4. For a variable name
// the search text pairs the two cases of each letter, and the "_" of "x_1" is written "\_",
// because a bare "_" is the end of the line.
INSTANTIATE_TEST_SUITE_P(
    Tokens, ExplainTest,
    ::testing::Values(
        ExplainCase{"EscapesMarkedByPosition",
                    {"!GaldReplace", "f.txt a\\#b @x \\=y\\=@"},
                    "{\"command\": \"!GaldReplace\", \"arguments\": \"f.txt a\\\\#b @x \\\\=y\\\\=@\", \"known\": true, "
                    "\"no_escape\": false" +
                        Tokens({FILE_TOKEN, "{\"role\": \"search text\", \"text\": \"a$b\", \"from_escape\": [1]}",
                                "{\"role\": \"template\", \"text\": \"x \\\"y\\\"\", \"from_escape\": [2, 4]}"}) +
                        ", \"search_text\": \"a$b\", \"compiles\": true, \"program_size\": 14, \"start_char\": \"a\", "
                        "\"anchored\": false, \"required_text\": null" +
                        Reading("f.txt a\\\\#b @x \\\\=y\\\\=@") + "}\n",
                    0},
        // A file name never takes escapes: its backslashes stay.
        ExplainCase{"FileNameAsWritten",
                    {"!GaldAppend", "@C:\\My Files\\a\\#.txt@ @\\^go@"},
                    "{\"command\": \"!GaldAppend\", \"arguments\": \"@C:\\\\My Files\\\\a\\\\#.txt@ @\\\\^go@\", "
                    "\"known\": true, \"no_escape\": false" +
                        Tokens({"{\"role\": \"file name\", \"text\": \"C:\\\\My Files\\\\a\\\\#.txt\", "
                                "\"from_escape\": []}",
                                "{\"role\": \"text\", \"text\": \"!go\", \"from_escape\": [0]}"}) +
                        ", \"written\": \"@C:\\\\My Files\\\\a\\\\#.txt@ @\\\\^go@\", \"path\": \"<DRIVE PATH>\", "
                        "\"ignored\": \"\", \"warnings\": []}\n",
                    0},
        ExplainCase{"NoEscapeSettingMakesTheSearchTextLiteral",
                    {"--set", "GaldricNoEscape", "!GaldDeleteAll", "f.txt a.b"},
                    "{\"command\": \"!GaldDeleteAll\", \"arguments\": \"f.txt a.b\", \"known\": true, "
                    "\"no_escape\": true" +
                        Tokens({FILE_TOKEN, "{\"role\": \"search text\", \"text\": \"a.b\", \"from_escape\": []}"}) +
                        ", \"search_text\": \"a\\\\.b\", \"compiles\": true, \"program_size\": 22, "
                        "\"start_char\": \"a\", \"anchored\": false, \"required_text\": null" +
                        Reading("f.txt a.b") + "}\n",
                    0},
        ExplainCase{"SaveVariableWithTheShellsValue",
                    {"--set", "Width=640", "!GaldSaveEvar", "f.txt Width"},
                    "{\"command\": \"!GaldSaveEvar\", \"arguments\": \"f.txt Width\", \"known\": true, "
                    "\"no_escape\": false" +
                        Tokens({FILE_TOKEN, "{\"role\": \"variable name\", \"text\": \"Width\", \"from_escape\": []}",
                                "{\"role\": \"value\", \"text\": \"\", \"from_escape\": []}"}) +
                        ", \"search_text\": \"[\\t\\t]*([wW][iI][dD][tT][hH]).*\", \"compiles\": true, "
                        "\"program_size\": 61, " +
                        NO_HINTS + ", \"new_line\": \"Width \\\"640\\\"\", \"value_from_shell\": true" +
                        Reading("f.txt Width") + "}\n",
                    0},
        // A byte of the name that is no letter is matched as itself.
        ExplainCase{"SaveVariableWithAValue",
                    {"!GaldSaveEvar", "f.txt x_1 @\\#5@"},
                    "{\"command\": \"!GaldSaveEvar\", \"arguments\": \"f.txt x_1 @\\\\#5@\", \"known\": true, "
                    "\"no_escape\": false" +
                        Tokens({FILE_TOKEN, "{\"role\": \"variable name\", \"text\": \"x_1\", \"from_escape\": []}",
                                "{\"role\": \"value\", \"text\": \"$5\", \"from_escape\": [0]}"}) +
                        ", \"search_text\": \"[\\t\\t]*([xX]\\\\_1).*\", \"compiles\": true, \"program_size\": 47, " +
                        NO_HINTS + ", \"new_line\": \"x_1 \\\"$5\\\"\", \"value_from_shell\": false" +
                        Reading("f.txt x_1 @\\\\#5@") + "}\n",
                    0},
        ExplainCase{"UnknownCommand", {"!GaldNoSuchBang", "x"},
                    "{\"command\": \"!GaldNoSuchBang\", \"arguments\": \"x\", \"known\": false, \"no_escape\": false}\n",
                    4}),
    [](const ::testing::TestParamInfo<ExplainCase>& info) { return std::string(info.param.name); });

// The toggle holds for the bangs after it in a script, as in the module.
TEST_F(ToolsTest, ExplainFollowsTheToggleThroughAScript)
{
    WriteFile("bangs.txt", "!GaldToggleNoEscape\n!GaldInsertAfter f.txt ^a @x y@\n");
    const GaldricRun run = Run({"--explain", "--json", "--script", "bangs.txt"});
    EXPECT_EQ(run.status, 0) << run.err;
    // The toggle's own object gives the mode before it in no_escape and the mode after it in
    // no_escape_after. The next bang is then read with the mode on: "^a" compiles as "\^a", so the
    // pattern is not anchored and its first character is the "^" itself.
    EXPECT_EQ(AsText(run.out),
              "{\"command\": \"!GaldToggleNoEscape\", \"arguments\": \"\", \"known\": true, \"no_escape\": false, "
              "\"no_escape_after\": true}\n"
              "{\"command\": \"!GaldInsertAfter\", \"arguments\": \"f.txt ^a @x y@\", \"known\": true, "
              "\"no_escape\": true" +
                  Tokens({FILE_TOKEN, "{\"role\": \"search text\", \"text\": \"^a\", \"from_escape\": []}",
                          "{\"role\": \"text\", \"text\": \"x y\", \"from_escape\": []}"}) +
                  ", \"search_text\": \"\\\\^a\", \"compiles\": true, \"program_size\": 17, \"start_char\": \"^\", "
                  "\"anchored\": false, \"required_text\": null" +
                  WithFullPath(Reading("f.txt ^a @x y@"), FullPathJson(UnderWine(), folder, "f.txt")) + "}\n");
    // The script names f.txt, which was not there before and must not be there now.
    EXPECT_EQ(Entries(), std::vector<std::string>{"bangs.txt"});
}

// For people: each token on its line, a mark under each byte an escape
// pair made, and the engine's message for a search text that fails.
TEST_F(ToolsTest, ExplainForPeople)
{
    // With a file in place, the read at the end can tell that explaining the bangs ran none of
    // them.
    WriteFile("f.txt", "a\n");
    // The full path as shown: a path of the test's folder.
    const std::string full = UnderWine() ? Replaced("Z:" + folder + "/f.txt", "/", "\\") : folder + "/f.txt";
    // Shared by the bangs that name the file as plain f.txt. The last bang of the script writes
    // $Dir$f.txt, which gives a full path, so its expected text goes without this warning.
    const std::string relative = "  warning        column 1: the file name 'f.txt' is relative: it resolves against "
                                 "the shell's folder, not the theme's\n"
                                 "                 (begin it with $ThemeDir$ or another full path)\n";
    // The module named here does not exist, and the run must still succeed: explaining a bang does
    // not need the module.
    const GaldricRun run = Run({"--module", "no-such-module", "--explain", "!GaldReplace", "f.txt a\\#b @x \\=y\\=@"});
    EXPECT_EQ(run.status, 0) << run.err;
    // The values begin after 17 columns, so a mark stands at 17 plus its position in the text: 18
    // blanks for the "$" in "a$b", and 19 and 21 for the two quotes in x "y".
    EXPECT_EQ(AsText(run.out),
              "!GaldReplace f.txt a\\#b @x \\=y\\=@\n"
              "  expanded       f.txt a\\#b @x \\=y\\=@\n"
              "  file name      f.txt\n"
              "  full path      " + full + "\n"
              "  search text    a$b\n"
              "                  ^ from an escape pair\n"
              "  template       x \"y\"\n"
              "                   ^ ^ from an escape pair\n"
              "  compiles       yes\n" + relative);

    // The shell's reading: $Dir$ expanded, the comment cut, the tokens
    // the command ignores shown and warned about.
    WriteFile("bangs.txt", "!GaldInsertBefore f.txt (a x\n!GaldToggleNoEscape\n!GaldSaveEvar f.txt W\n"
                           "!GaldReplace $Dir$f.txt ^W 1 @W 2@ ; the width\n");
    const GaldricRun script = Run({"--set", "Dir=" + folder + "/", "--explain", "--script", "bangs.txt"});
    EXPECT_EQ(script.status, 0) << script.err;
    // Columns count in the arguments as written, not as expanded: in "$Dir$f.txt ^W 1 @W 2@" the
    // ignored text begins at column 17, however long the folder's path is. After the toggle the
    // Replace compiles "^W" as "\^W", while the search text that SaveEvar builds from the
    // variable's name keeps its pattern.
    EXPECT_EQ(AsText(script.out),
              "!GaldInsertBefore f.txt (a x\n"
              "  expanded       f.txt (a x\n"
              "  file name      f.txt\n"
              "  full path      " + full + "\n"
              "  search text    (a\n"
              "  text           x\n"
              "  compiles       no: unmatched () (so no line matches)\n" + relative +
              "  warning        column 7: the search text '(a' does not compile: unmatched ()\n"
              "                 (no line matches it; the patterns are in section 6 of Galdric.txt)\n"
              "\n"
              "!GaldToggleNoEscape\n"
              "  no-escape mode turns on for the bangs after it\n"
              "\n"
              "!GaldSaveEvar f.txt W\n"
              "  expanded       f.txt W\n"
              "  file name      f.txt\n"
              "  full path      " + full + "\n"
              "  variable name  W\n"
              "  value          (none: the shell's value)\n"
              "  search text    [<TAB><TAB>]*([wW]).*\n"
              "  new line       W \"\"\n"
              "  compiles       yes\n" + relative +
              "  warning        column 7: the variable 'W' is defined nowhere and the bang gives no value: it "
              "writes 'W \"\"'\n"
              "                 (define it in the theme, or give the value after the name)\n"
              "\n"
              "!GaldReplace $Dir$f.txt ^W 1 @W 2@\n"
              "  expanded       " + folder + "/f.txt ^W 1 @W 2@\n"
              "  file name      " + folder + "/f.txt\n"
              "  full path      " + full + "\n"
              "  search text    ^W\n"
              "  template       1\n"
              "  ignored        @W 2@\n"
              "  compiled as    \\^W\n"
              "  (no-escape mode: the search text is taken literally, the template as plain text)\n"
              "  compiles       yes\n"
              "  warning        column 17: the command ignores '@W 2@' after its last argument\n"
              "                 (quote a text that holds blanks with @...@)\n");
    EXPECT_EQ(ReadFile("f.txt"), "a\n");
}

// --dry-run and --explain are each a way to run, and --json is --explain's.
TEST_F(ToolsTest, OptionsThatDoNotGoTogether)
{
    // The first list names its type so that the compiler can deduce the type of the whole; the
    // lists after it are converted to that type.
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--dry-run", "--explain", "!GaldAppend", "f"},
                                                 {"--dry-run", "--about"},
                                                 {"--explain", "--about"},
                                                 {"--json", "!GaldAppend", "f"}}) {
        const GaldricRun run = Run(args);
        EXPECT_EQ(run.status, 2) << args[0] << " " << args[1];
    }
    // A refused command line must stop before the bang, so no file may have come from the appends.
    EXPECT_EQ(Entries(), std::vector<std::string>{});
}

// The shell's reading of a bang, and --raw

struct ReadingCase {
    // As in the other suites, this becomes the test's name and must be unique among the cases.
    const char* name;
    std::vector<std::string> args;  // after --set Width=640
    // Left empty for a bang given on the command line; the test then writes no bangs.txt.
    std::string script;             // bangs.txt, when the args name it
    std::string file;               // f.txt afterwards
};

void PrintTo(const ReadingCase& c, std::ostream* out)
{
    *out << c.name;
}

class ShellReadingTest : public ToolsTest, public ::testing::WithParamInterface<ReadingCase> {};

TEST_P(ShellReadingTest, TheModuleGetsTheTextTheShellWouldPassIt)
{
    // The appended line goes after this one, so each expected file begins with "w\r\n". Its CR LF
    // is already in place, and the append itself is the difference to look for.
    WriteFile("f.txt", "w\r\n");
    if (!GetParam().script.empty()) {
        WriteFile("bangs.txt", GetParam().script);
    }
    // Set for each case, also for those that do not use it. With --raw it shows that "$Width$"
    // stays as written although a value exists.
    std::vector<std::string> args = {"--set", "Width=640"};
    args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
    RunOptions options;
    // A name that no --set gives, so that its value can come from nowhere but the environment.
    options.environment = {{"GALDRIC_TEST_WORD", "from-the-environment"}};
    const GaldricRun run = Run(args, options);
    // These are real runs. A name that expands to nothing, or text that is cut away, is no error.
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadFile("f.txt"), GetParam().file);
}

// The unclosed "$" in "@cost $5 each@" takes the rest of the text with it, the closing "@" too,
// and leaves "cost " with its blank. A ";" cuts a script line even inside @...@, so "@a;b@"
// arrives as "@a" and adds the line "a", while [a;b] is kept whole. With --raw neither rule
// applies, and "$Width$;x" is written as it stands.
INSTANTIATE_TEST_SUITE_P(
    Cases, ShellReadingTest,
    ::testing::Values(
        ReadingCase{"ASettingIsExpanded", {"!GaldAppend", "f.txt $Width$"}, "", "w\r\n640\r\n"},
        ReadingCase{"TwoDollarsAreOne", {"!GaldAppend", "f.txt $$5"}, "", "w\r\n$5\r\n"},
        ReadingCase{"AnUnknownNameIsNothing", {"!GaldAppend", "f.txt @a$Nowhere$b@"}, "", "w\r\nab\r\n"},
        ReadingCase{"AnUnclosedDollarGoesWithTheRest", {"!GaldAppend", "f.txt @cost $5 each@"}, "",
                    "w\r\ncost \r\n"},
        ReadingCase{"TheEnvironmentAfterTheSettings", {"!GaldAppend", "f.txt $GALDRIC_TEST_WORD$"}, "",
                    "w\r\nfrom-the-environment\r\n"},
        // Only a script line is cut: a bang given as words is one line
        // of arguments already.
        ReadingCase{"AScriptLineIsCutAtItsComment", {"--script", "bangs.txt"},
                    "!GaldAppend f.txt @a;b@\n!GaldAppend f.txt x ; a comment\n; a line of comment\n",
                    "w\r\na\r\nx\r\n"},
        ReadingCase{"NotInsideBrackets", {"--script", "bangs.txt"}, "!GaldAppend f.txt [a;b]\n",
                    "w\r\n[a;b]\r\n"},
        ReadingCase{"RawPassesTheTextOnUntouched", {"--raw", "--script", "bangs.txt"},
                    "!GaldAppend f.txt @$Width$;x@\n", "w\r\n$Width$;x\r\n"},
        ReadingCase{"RawOnTheCommandLine", {"--raw", "!GaldAppend", "f.txt $Width$"}, "", "w\r\n$Width$\r\n"}),
    [](const ::testing::TestParamInfo<ReadingCase>& info) { return std::string(info.param.name); });

// The command line as people expect it.
TEST_F(ToolsTest, HelpOptionsEndAndValuesAfterAnEqualsSign)
{
    const GaldricRun help = Run({"-h"});
    EXPECT_EQ(help.status, 0) << help.err;
    // The text "usage: galdric " is 15 bytes long. The rest of the help is compared between -h and
    // --help and not written out here.
    EXPECT_EQ(AsText(help.out).compare(0, 15, "usage: galdric "), 0) << help.out;
    EXPECT_EQ(AsText(Run({"--help"}).out), AsText(help.out));

    // After "--" a word that looks like an option is the command.
    const GaldricRun ended = Run({"--", "--batch"});
    // Status 4 shows that "--batch" was taken as a command nobody knows. Read as an option, it
    // would have left the command line without a bang.
    EXPECT_EQ(ended.status, 4) << ended.err;

    WriteFile("f.txt", "w\r\n");
    // The first "=" ends the option and the second ends the name; what follows is the value with
    // any further "=" in it, so Word is "a=b". A --set may also give a name without a value, as
    // for GaldricConfirmation.
    const GaldricRun equals = Run({"--set=Word=a=b", "--answer=yes", "--set=GaldricConfirmation", "!GaldAppend",
                                   "f.txt $Word$"});
    EXPECT_EQ(equals.status, 0) << equals.err;
    EXPECT_EQ(ReadFile("f.txt"), "w\r\na=b\r\n");
    // An option that takes no value refuses one, and --answer refuses a word it does not know.
    // Both are mistakes of the command line, with status 2, and the append does not run.
    EXPECT_EQ(Run({"--batch=yes", "!GaldAppend", "f.txt x"}).status, 2);
    EXPECT_EQ(Run({"--answer=maybe", "!GaldAppend", "f.txt x"}).status, 2);

    const GaldricRun version = Run({"--version"});
    // The two macros must be string literals, since the compiler joins them with the text around
    // them.
    EXPECT_EQ(AsText(version.out),
              "galdric " GALDRIC_EXPECTED_VERSION "\n" GALDRIC_EXPECTED_COPYRIGHT "; MIT licence, see LICENSE\n");
}

// A run whose output cannot be written fails, whatever it printed.
TEST_F(ToolsTest, AWriteErrorOnStandardOutputIsAFailure)
{
    if (UnderWine()) {
        GTEST_SKIP() << "wine's standard output cannot be a full device";
    }
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"--help"}, {"--version"}, {"--explain", "!GaldAppend", "f.txt x"}}) {
        // Goes through the system's shell to send the output to /dev/full, where a write fails as
        // on a full disk. The command and its text stand in single quotes, because the text holds
        // a blank; an argument with a single quote in it would break the line.
        const std::string command = ProgramPath() + " " + args[0] + (args.size() > 1 ? " '" + args[1] + "' '" + args[2] + "'" : "") +
                                    " >/dev/full 2>/dev/null";
        // std::system returns the status in the form wait gives it, so the exit status has to be
        // taken out first.
        EXPECT_EQ(WEXITSTATUS(std::system(command.c_str())), 2) << command;
    }
}

// Output into a pipe whose reader has gone, as in "galdric --help | true"
// once true has ended: the run fails with a word, as for any write error,
// instead of dying of the signal without one.
TEST_F(ToolsTest, APipeClosedOnStandardOutputIsAFailureWithAMessage)
{
    WriteFile("f.txt", "a\r\n");
    // The relative file name gives the check a warning to print. With nothing to report there
    // would be no write to fail.
    WriteFile("one.rc", "OnX !GaldDelete f.txt a\n");
    struct PipeCase {
        // True runs galdric-check, false runs galdric; the message must begin with the name of the
        // program that was run.
        bool checker;
        std::vector<std::string> args;
    };
    for (const PipeCase& c : {PipeCase{false, {"--help"}},
                              PipeCase{false, {"--version"}},
                              PipeCase{false, {"check", "one.rc"}},
                              PipeCase{false, {"--dry-run", "!GaldReplace", "f.txt a b"}},
                              PipeCase{false, {"--explain", "!GaldAppend", "f.txt x"}},
                              PipeCase{true, {"--help"}},
                              PipeCase{true, {"--version"}},
                              PipeCase{true, {"one.rc"}}}) {
        RunOptions options;
        options.closedOutput = true;
        options.checker = c.checker;
        const GaldricRun run = Run(c.args, options);
        const std::string program = c.checker ? "galdric-check" : "galdric";
        // Both are needed: the status shows that the failure was noticed, the message below that
        // the program lived to report it.
        EXPECT_EQ(run.status, 2) << program << " " << c.args[0];
        EXPECT_NE(run.err.find(program + ": cannot write to standard output"), std::string::npos)
            << program << " " << c.args[0] << ": " << run.err;
    }
    // The list holds a dry run and an explanation of bangs on this file, and a failed write must
    // not turn either into a real run.
    EXPECT_EQ(ReadFile("f.txt"), "a\r\n");
}

// --version prints the version and nothing else, so words after it are a
// mistake of the command line, for galdric and the checker alike.
TEST_F(ToolsTest, WordsAfterVersionAreAUsageError)
{
    for (const bool checker : {false, true}) {
        RunOptions options;
        options.checker = checker;
        const GaldricRun run = Run({"--version", "extra"}, options);
        EXPECT_EQ(run.status, 2) << checker;
        // The output must be empty, so the extra word has to be noticed before the version is
        // printed.
        EXPECT_EQ(run.out, "") << checker;
        EXPECT_NE(run.err.find("--version takes nothing after it"), std::string::npos) << run.err;
    }
}

// A question left without an answer in --batch: the run says so by its
// status, which wins over a warning.
TEST_F(ToolsTest, AnUnansweredQuestionHasItsOwnStatus)
{
    // The CR LF matters: a bang that finds nothing still writes the file back with CR LF line
    // ends, so a file with a bare LF would change here without any answer.
    WriteFile("f.txt", "a\r\n");
    const GaldricRun run = Run({"--set", "GaldricConfirmation", "--script", "-"},
                               RunOptions{"!GaldReplace f.txt zzz b\n!GaldReplace f.txt a b\n"});
    // The first bang finds no "zzz" and warns, which alone would give 5. The second finds its line
    // and asks, and the question left open raises the status to 6.
    EXPECT_EQ(run.status, 6) << run.err;
    ASSERT_EQ(run.boxes.size(), 2u);
    EXPECT_FALSE(run.boxes[0].unanswered) << "a warning is no question";
    EXPECT_TRUE(run.boxes[1].unanswered);
    // A question without an answer counts as no consent, so the line is kept.
    EXPECT_EQ(ReadFile("f.txt"), "a\r\n");

    const GaldricRun answered = Run({"--set", "GaldricConfirmation", "--answer", "no", "!GaldReplace", "f.txt a b"});
    // "no" is an answer like any other: the bang changes nothing, the run succeeds, and the box
    // does not count as unanswered.
    EXPECT_EQ(answered.status, 0) << answered.err;
    ASSERT_EQ(answered.boxes.size(), 1u);
    EXPECT_FALSE(answered.boxes[0].unanswered);
}

// galdric check

struct Expected {
    // Line and column are counted from 1 in the theme as written, before any variable is expanded.
    // The warning and its note are both printed with this one place.
    int line;
    int column;
    // The short name printed in brackets after the message, and as "check" in the JSON.
    const char* check;
    // Plain text; the test escapes it when it builds the JSON form.
    std::string message;
    std::string hint;
};

// The hint for a variable defined nowhere.
std::string UndefinedHint(const std::string& variable)
{
    // For a variable whose place is left empty in a file name or a search text. The findings on a
    // variable's value have hints of their own.
    return "define it in the theme, or correct its name; the shell defines $LiteStepDir$, $ThemeDir$ and the like "
           "itself: give those with --set " + variable + "=VALUE";
}

const char EMPTY_SEARCH_HINT[] =
    "give the text to look for after the file name; ^ and _ tie it to the line's start and end";

// tests/themes/mistakes/theme.rc holds one mistake of each kind a line;
// the folder's own files are the bangs' targets. Messages that name a
// target name it as the theme's $ThemeDir$ makes it.
std::vector<Expected> MistakesFound(const std::string& themeDir)
{
    const std::string settings = themeDir + "settings.txt";
    return {
        {5, 57, "ignored-text", "the command ignores '@ThemeWidth 800@' after its last argument",
         "quote a text that holds blanks with @...@"},
        {6, 48, "dollar-at-end", "'$' at the end of the search text matches a '$', not the end of the line",
         "the end of the line is '_'"},
        {7, 34, "backslash-path",
         "'\\T' in the search text matches 'T' alone: a backslash takes the next character as it is",
         "write \\\\ for a backslash, as in C:\\\\Themes"},
        {8, 21, "quoted-file-name",
         "the file name '\"" + themeDir + "notes.txt\"' begins with '\"', which becomes part of the name",
         "quote a name that holds blanks with @...@"},
        {9, 24, "relative-file-name",
         "the file name 'notes.txt' is relative: it resolves against the shell's folder, not the theme's",
         "begin it with $ThemeDir$ or another full path"},
        {10, 52, "ampersand-in-template", "'&' in the template stands for the whole match, not for the word 'and'",
         "write \\& for an '&' of its own"},
        {11, 48, "missing-group", "'\\1' refers to group 1, but the search text has 0 groups",
         "a group is a part of the search text in ( ); a missing one gives nothing"},
        {12, 40, "shell-comment", "the shell cuts the line at this ';': the bang gets only '$ThemeFile$ ^'",
         "write \\~ for a ';' in a search text or a text"},
        {13, 34, "pattern-error", "the search text '(Title' does not compile: unmatched ()",
         "no line matches it; the patterns are in section 6 of Galdric.txt"},
        {14, 35, "name-before-setting",
         "line 1 of " + settings +
             " holds 'ClockFormat' before its setting on line 2: the bang rewrites line 1",
         "the first line that holds the name is rewritten, a comment too; reword it or move the setting up"},
        {15, 36, "undefined-variable",
         "the variable 'ThemeHeight' is defined nowhere and the bang gives no value: it writes 'ThemeHeight \"\"'",
         "define it in the theme, or give the value after the name"},
        {15, 36, "name-not-in-file",
         "no line of " + settings + " holds 'ThemeHeight': the bang finds nothing to rewrite and warns when it runs",
         "add a line 'ThemeHeight value' to the file: the bang rewrites a line, it adds none"},
        {16, 23, "missing-file", "the file '" + themeDir + "missing.txt' does not exist",
         "only !GaldAppend creates a file; the other bangs find no line in a missing one"},
        {17, 22, "not-regular-file", "'" + themeDir + "skin' is not a regular file: the module refuses to edit it",
         "name a text file"},
        {18, 78, "ignored-text", "the command ignores 'Tom' after its last argument",
         "quote a text that holds blanks with @...@"},
        {19, 39, "unclosed-dollar", "a '$' with no closing '$': the shell drops it and the rest of the text",
         "write $$ for a '$' of its own"},
        {20, 8, "unknown-bang", "the module offers no bang !GaldReplce",
         "did you mean !GaldReplace? The bangs are listed in section 4 of Galdric.txt"},
        {21, 19, "refused-encoding",
         "the module refuses to edit '" + themeDir +
             "odd-utf16.txt': The file is marked as UTF-16, but its length is an odd number of bytes.",
         "save the file again as whole UTF-16, or as UTF-8"},
        // Line 23 uses $OldSetting$ again: it was reported on line 22.
        {22, 35, "undefined-variable",
         "the variable 'OldSetting' is defined nowhere: the shell puts nothing in its place, so the search text is "
         "empty and matches every line",
         UndefinedHint("OldSetting")},
        {24, 34, "empty-search-text",
         "the search text is empty: it matches every line, so the bang deletes the first line", EMPTY_SEARCH_HINT},
        {25, 40, "missing-template", "the bang gives no template: the matching line becomes an empty line",
         "give the new line after the search text (& in it stands for the match); to remove the line use !GaldDelete"},
        {26, 35, "missing-variable-name",
         "the bang gives no variable name: the module refuses it, warns and leaves the file as it is",
         "give the variable's name after the file name"},
        {27, 37, "end-anchor-inside", "'_' is the end of the line, so the pattern after it, 'Name', never matches",
         "write \\_ for a '_' of its own"},
        {28, 30, "toggle-arguments", "!GaldToggleNoEscape takes no arguments: 'on' means nothing to it",
         "it only switches between patterns and plain search texts; remove the words after it"},
        {29, 35, "name-not-in-file",
         "no line of " + settings + " holds 'ThemeDepth': the bang finds nothing to rewrite and warns when it runs",
         "add a line 'ThemeDepth value' to the file: the bang rewrites a line, it adds none"},
        {30, 46, "no-such-class",
         "'\\d' matches 'd' alone: this dialect has no classes, a backslash takes the next character as it is",
         "for a digit write [0-9]"},
        {31, 41, "ignored-text", "the command ignores 'home@' after its last argument",
         "an '@' inside @...@ ends the quote: write \\@ for an '@' of its own"},
        {32, 35, "quote-hides-comment",
         "this apostrophe opens a quote for the shell, and the ';' after it stands inside that quote: the shell does "
         "not cut the comment, and the bang gets it too",
         "put the comment on a line of its own, or write the text without the apostrophe"},
        {34, 21, "blank-in-variable",
         "the value of '$NotesFile$' holds a blank, which ends the file name there: the bang gets '" + themeDir + "my'",
         "quote it with @...@: @$NotesFile$@"},
        {35, 39, "variable-as-name",
         "the name is written as '$ThemeWidth$': the shell puts the variable's value there, so the bang looks for '640'",
         "write the name without $: ThemeWidth"},
        {36, 44, "undefined-variable",
         "the variable 'ClockFace' is defined nowhere in the theme: the shell puts nothing in place of '$ClockFace$', "
         "the value the bang writes",
         "drop the $...$: without a value the bang reads the variable itself when it runs"},
        {37, 22, "missing-file-name",
         "'^Title' stands where the file name goes: the bang has no file, and takes its search text for one",
         "give the file first: !GaldDelete $ThemeDir$settings.rc ^Title"},
        {38, 30, "tab-separator", "a TAB separates no arguments: '$ThemeFile$\t^Title' is one token",
         "separate the arguments with blanks"},
        {39, 43, "unclosed-dollar", "a '$' with no closing '$': the shell drops it, so the search text ends before it",
         "the end of the line is '_' ($$ would match a '$')"},
    };
}

// The bytes of a JSON string for text: backslashes, quotes and TABs escaped.
std::string JsonText(const std::string& text)
{
    // Backslashes must be doubled first. Done last, the step would also double those that were
    // just put before the quotes and TABs, and a quote would come out as \\" instead of \".
    return Replaced(Replaced(Replaced(text, "\\", "\\\\"), "\"", "\\\""), "\t", "\\t");
}

// For the tests that need the sample themes. They work on a copy, so a test may change the files.
class CheckTest : public ToolsTest {
protected:
    void SetUp() override
    {
        // The base goes first, because the copy below lands in the current folder. The "/." after
        // the source copies what the folder holds and not the folder itself, so the themes stand
        // at the top as "mistakes" and "clean". If the copy fails, the test body does not run.
        ToolsTest::SetUp();
        ASSERT_EQ(std::system("cp -R '" GALDRIC_THEMES_DIR "/.' ."), 0);
    }

    // With a slash at the end, because the themes write $ThemeDir$ straight before a file name.
    std::string ThemeDir(const char* theme) { return folder + "/" + theme + "/"; }

    // galdric check with args, and the checker of its own with the same
    // args, which must report the same, byte for byte, with the same status.
    GaldricRun Check(const std::vector<std::string>& args, const RunOptions& options = {})
    {
        // The one difference between the two command lines is the word "check"; the checker takes
        // the same arguments without it.
        std::vector<std::string> command = {"check"};
        command.insert(command.end(), args.begin(), args.end());
        const GaldricRun run = Run(command, options);
        // Copied, so that the second run gets the same input and settings as the first, which
        // matters for a theme read from standard input.
        RunOptions asChecker = options;
        asChecker.checker = true;
        const GaldricRun checker = Run(args, asChecker);
        EXPECT_EQ(checker.out, run.out) << "galdric-check and galdric check differ";
        // With output and status equal, what a test then finds in the returned run holds for both
        // programs.
        EXPECT_EQ(checker.status, run.status) << checker.err;
        return run;
    }
};

// The themes as they are stored, with LF line ends, and as written on
// Windows, with CR LF: the shell reads both alike.
class CheckLineEndsTest : public CheckTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override
    {
        // Copies the themes first; the lines below change that copy.
        CheckTest::SetUp();
        if (GetParam()) {
            // Puts a CR at the end of each line. The files named odd-* are left out because one of
            // them must keep its odd number of bytes to be refused as UTF-16.
            ASSERT_EQ(std::system("find . -type f \\( -name '*.rc' -o -name '*.txt' \\) ! -name 'odd-*' "
                                  "-exec sed -i 's/$/\\r/' {} +"),
                      0);
        }
    }
};

TEST_P(CheckLineEndsTest, FindsEachMistakeOfTheSampleThemeWhereItStands)
{
    const std::string themeDir = ThemeDir("mistakes");
    const GaldricRun run = Check({"--set", "ThemeDir=" + themeDir, "mistakes"});
    std::string expected;
    for (const Expected& e : MistakesFound(themeDir)) {
        // The path is printed as the command line leads to it: the folder "mistakes" was given,
        // and its theme.rc is reported as "mistakes/theme.rc".
        const std::string where = "mistakes/theme.rc:" + std::to_string(e.line) + ":" + std::to_string(e.column) + ": ";
        expected += where + "warning: " + e.message + " [" + e.check + "]\n" + where + "note: " + e.hint + "\n";
    }
    EXPECT_EQ(AsText(run.out), expected);
    EXPECT_EQ(run.status, 1) << run.err;

    // The same theme in two other ways: the file instead of its folder, and --set with an equals
    // sign. The findings must not differ, and the report is one object a line.
    const GaldricRun json = Check({"--json", "--set=ThemeDir=" + themeDir, "mistakes/theme.rc"});
    std::string objects;
    for (const Expected& e : MistakesFound(themeDir)) {
        objects += "{\"file\": \"mistakes/theme.rc\", \"line\": " + std::to_string(e.line) +
                   ", \"column\": " + std::to_string(e.column) + ", \"check\": \"" + e.check +
                   "\", \"message\": \"" + JsonText(e.message) + "\", \"hint\": \"" + JsonText(e.hint) + "\"}\n";
    }
    EXPECT_EQ(AsText(json.out), objects);
    EXPECT_EQ(json.status, 1) << json.err;
}

TEST_P(CheckLineEndsTest, FindsNothingInTheCleanTheme)
{
    const GaldricRun run = Check({"--set", "ThemeDir=" + ThemeDir("clean"), "clean"});
    // An exact comparison, so a single false alarm in the clean theme fails the test, with either
    // kind of line end.
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.status, 0) << run.err;
}

INSTANTIATE_TEST_SUITE_P(LineEnds, CheckLineEndsTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "CrLf" : "Lf"; });

// --set wins over the theme's own definition, as the shell's own settings
// would; a path that cannot be read, or none at all, is a usage error.
TEST_F(CheckTest, SetWinsAndUsageErrors)
{
    // Column 17 is where "$Target$" begins: 4 bytes of "OnX ", 11 of the bang's name and a blank
    // stand before it. The message names the file the variable stands for.
    WriteFile("one.rc", "Target /no/such/folder/x.txt\nOnX !GaldDelete $Target$ ^x\n");
    const GaldricRun defined = Check({"one.rc"});
    EXPECT_EQ(AsText(defined.out), "one.rc:2:17: warning: the file '/no/such/folder/x.txt' does not exist "
                                   "[missing-file]\none.rc:2:17: note: only !GaldAppend creates a file; the other "
                                   "bangs find no line in a missing one\n");
    EXPECT_EQ(defined.status, 1);
    WriteFile("there.txt", "x\n");
    // The theme still defines Target as the missing file, so a report without a finding shows that
    // the value from --set was used.
    const GaldricRun set = Check({"--set", "Target=" + folder + "/there.txt", "one.rc"});
    EXPECT_EQ(set.out, "");
    EXPECT_EQ(set.status, 0) << set.err;
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{}, {"no-such.rc"}, {"--set", "=x", "one.rc"}, {"--frobnicate", "one.rc"}}) {
        // No path, a file that is not there, a setting without a name and an unknown option. The
        // empty list is tested for first because back() of an empty vector is undefined.
        EXPECT_EQ(Check(args).status, 2) << (args.empty() ? "no path" : args.back());
    }
}

// How the shell reads a theme, for the check to read it alike: include
// lines read the file they name in their place, the first definition of a
// name takes effect, a variable defined nowhere is reported once, and a
// bang's name inside a quoted setting value is only text.
struct ReadingThemeCase {
    const char* name;
    // Written in this order; the folders in a name are made to any depth.
    Files files;
    std::vector<std::string> args;  // <DIR> stands for the test's folder
    // Compared as a whole, order included. Empty means that nothing is expected to be found, and
    // then the status must be 0 instead of 1.
    std::string report;             // <DIR> likewise
};

void PrintTo(const ReadingThemeCase& c, std::ostream* out)
{
    *out << c.name;
}

const std::string MISSING_HINT = "only !GaldAppend creates a file; the other bangs find no line in a missing one";

std::string Warning(const std::string& where, const std::string& message, const std::string& check,
                    const std::string& hint)
{
    // The place is printed twice, since the note is a line of its own that points at the same
    // spot.
    return where + ": warning: " + message + " [" + check + "]\n" + where + ": note: " + hint + "\n";
}

// Built on ToolsTest and not on CheckTest, so the sample themes are not copied and the folder
// holds the files of the case alone. The comparison with galdric-check is therefore made in the
// test itself.
class CheckReadingTest : public ToolsTest, public ::testing::WithParamInterface<ReadingThemeCase> {};

TEST_P(CheckReadingTest, ReadsTheThemeAsTheShellDoes)
{
    for (const auto& [name, bytes] : GetParam().files) {
        if (const std::size_t slash = name.rfind('/'); slash != std::string::npos) {
            ASSERT_EQ(std::system(("mkdir -p '" + name.substr(0, slash) + "'").c_str()), 0);
        }
        WriteFile(name, bytes);
    }
    std::vector<std::string> args = {"check"};
    for (const std::string& arg : GetParam().args) {
        // The folder's path is known when the test runs and not when the cases are built, hence
        // the mark.
        args.push_back(Replaced(arg, "<DIR>", folder));
    }
    const GaldricRun run = Run(args);
    EXPECT_EQ(AsText(run.out), Replaced(GetParam().report, "<DIR>", folder));
    EXPECT_EQ(run.status, GetParam().report.empty() ? 0 : 1) << run.err;
    // galdric-check takes the same words without "check" before them.
    args.erase(args.begin());
    RunOptions checker;
    checker.checker = true;
    EXPECT_EQ(Run(args, checker).out, run.out) << "galdric-check and galdric check differ";
}

INSTANTIATE_TEST_SUITE_P(
    Themes, CheckReadingTest,
    ::testing::Values(
        // The included file is read where the include stands, before the
        // lines after it: its definition is the first.
        ReadingThemeCase{"AnIncludedDefinitionComesFirst",
                         {{"step.rc", "include \"$ThemeDir$settings.rc\"\nTarget /no/such/late.txt\n"
                                      "OnX !GaldDelete $Target$ ^x\n"},
                          {"settings.rc", "Target /no/such/early.txt\n"}},
                         {"--set", "ThemeDir=<DIR>/", "step.rc"},
                         Warning("step.rc:3:17", "the file '/no/such/early.txt' does not exist", "missing-file",
                                 MISSING_HINT)},
        // A folder's file that another includes is read at its include,
        // not first because its name sorts first.
        ReadingThemeCase{"AFolderIsReadFromTheFileThatIncludesTheOthers",
                         {{"theme/step.rc", "Target /no/such/step.txt\ninclude \"$ThemeDir$settings.rc\"\n"
                                            "OnX !GaldDelete $Target$ ^x\n"},
                          {"theme/settings.rc", "Target /no/such/settings.txt\nOnY !GaldDelete $Target$ ^y\n"}},
                         {"--set", "ThemeDir=<DIR>/theme/", "theme"},
                         Warning("<DIR>/theme/settings.rc:2:17", "the file '/no/such/step.txt' does not exist",
                                 "missing-file", MISSING_HINT) +
                             Warning("theme/step.rc:3:17", "the file '/no/such/step.txt' does not exist",
                                     "missing-file", MISSING_HINT)},
        // A relative name is looked for beside the file that includes it;
        // a file that cannot be read is reported.
        ReadingThemeCase{"IncludesBesideTheIncluderAndOnesThatCannotBeRead",
                         {{"theme/step.rc", "include settings.rc\nInclude \"/no/such/extra.rc\"\n"},
                          {"theme/settings.rc", "OnY !GaldDelete /no/such/y.txt ^y\n"}},
                         {"theme/step.rc"},
                         Warning("theme/settings.rc:1:17", "the file '/no/such/y.txt' does not exist", "missing-file",
                                 MISSING_HINT) +
                             Warning("theme/step.rc:2:10", "the included file '/no/such/extra.rc' cannot be read",
                                     "missing-include",
                                     "the shell skips it, and nothing it defines is defined; correct the file name")},
        // One missing --set is one finding, at its first use, not one for
        // every check that its empty value fails.
        ReadingThemeCase{"AVariableDefinedNowhereIsReportedOnce",
                         {{"step.rc", "OnA !GaldDelete $ThemeDir$a.txt ^x\nOnB !GaldAppend $ThemeDir$b.txt @y@\n"
                                      "OnC !GaldReplace $themedir$c.txt ^x @y@\n"}},
                         {"step.rc"},
                         Warning("step.rc:1:17",
                                 "the variable 'ThemeDir' is defined nowhere: the shell puts nothing in its place, "
                                 "so the file name is 'a.txt'",
                                 "undefined-variable", UndefinedHint("ThemeDir"))},
        // The mark an editor puts before UTF-8 is no part of the first
        // line's setting.
        ReadingThemeCase{"TheUtf8MarkIsNoPartOfTheFirstSetting",
                         {{"step.rc", "\xEF\xBB\xBFTarget /no/such/x.txt\nOnX !GaldDelete $Target$ ^x\n"}},
                         {"step.rc"},
                         Warning("step.rc:2:17", "the file '/no/such/x.txt' does not exist", "missing-file",
                                 MISSING_HINT)},
        ReadingThemeCase{"ABangNameInAQuotedValueIsText",
                         {{"step.rc", "HelpText \"Tip: !GaldDelet edits settings.rc\"\n*Popup \"Tip\" !GaldDelet\n"}},
                         {"step.rc"},
                         Warning("step.rc:2:14", "the module offers no bang !GaldDelet", "unknown-bang",
                                 "did you mean !GaldDelete? The bangs are listed in section 4 of Galdric.txt")}),
    [](const ::testing::TestParamInfo<ReadingThemeCase>& info) { return std::string(info.param.name); });

// "-" reads the theme from standard input, as --script - reads bangs.
TEST_F(CheckTest, ADashReadsStandardInput)
{
    // The place is given as <stdin>, since there is no file name. Check hands the same text to
    // galdric-check, so its reading of "-" is tested too.
    const GaldricRun run = Check({"-"}, RunOptions{"OnX !GaldDelete /no/such/folder/x.txt ^x\n"});
    EXPECT_EQ(AsText(run.out), "<stdin>:1:17: warning: the file '/no/such/folder/x.txt' does not exist "
                               "[missing-file]\n<stdin>:1:17: note: only !GaldAppend creates a file; the other "
                               "bangs find no line in a missing one\n");
    EXPECT_EQ(run.status, 1) << run.err;
}

// check finds a variable's setting by the letter case rule of the bang
// itself, which pairs the letters of Latin-1 natively: it warns where the
// bang would rewrite an earlier line, and only there.
TEST_F(CheckTest, NameBeforeSettingTakesTheBangsLetterCase)
{
    struct Case {
        const char* name;
        // The bytes of the file as they stand, Latin-1 where they are not ASCII. A hex escape runs
        // on over any hex digit after it, so a name such as "\xD6a" would need its literal split
        // in two.
        const char* file;
        bool warns;
    };
    const Case cases[] = {
        {"Colour", "; about colour\r\nCOLOUR 1\r\n", true},
        {"Colour", "colour 1\r\n; about Colour\r\n", false},
        {"\xD6lfarbe", "\xF6lfarbe 1\r\n\xD6lfarbe 2\r\n", false},
        {"\xD6lfarbe", "x \xD6lfarbe\r\n\xF6LFARBE 2\r\n", true},
    };
    const std::string path = folder + "/s.txt";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        WriteFile("s.txt", c.file);
        // The bang brings the value 5 and the file comes as a full path, so the checks for
        // undefined variables and relative names stay quiet. The name begins at column 23, after
        // 18 bytes of "OnX !GaldSaveEvar ", 3 of "$F$" and a blank.
        WriteFile("one.rc", std::string("OnX !GaldSaveEvar $F$ ") + c.name + " 5\n");
        const GaldricRun run = Check({"--set", "F=" + path, "one.rc"});
        const std::string where = "one.rc:1:23: ";
        const std::string expected =
            c.warns ? where + "warning: line 1 of " + path + " holds '" + c.name +
                          "' before its setting on line 2: the bang rewrites line 1 [name-before-setting]\n" + where +
                          "note: the first line that holds the name is rewritten, a comment too; reword it or move "
                          "the setting up\n"
                    : "";
        // The message spells the name as the theme does, not as the file does. The cases without a
        // warning expect an empty report, so a finding of any other kind would fail them as well.
        EXPECT_EQ(AsText(run.out), expected);
        EXPECT_EQ(run.status, c.warns ? 1 : 0) << run.err;
    }
}

} // namespace
