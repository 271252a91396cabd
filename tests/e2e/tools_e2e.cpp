// galdric's own tools through the real program: --dry-run shows what the
// bangs would write and leaves every file as it was; --explain shows how
// the arguments are read and what the search text compiles to.
#include "tests/e2e/e2e.h"
#include "tests/host/apply_diff.h"

#include <cstdlib>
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
    return "The given Search String\n\n" + search + "\n\nwasn't found in the file\n\n" + file +
           (reason.empty() ? "" : "\n\n" + reason) + closing;
}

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
    for (std::size_t at = 0; (at = out.find("\r\n", at)) != std::string::npos;) {
        out.erase(at, 1);
    }
    return out;
}

// Cuts the dry run's output into the diff of each file, in order.
std::vector<std::pair<std::string, std::string>> DiffsByFile(const std::string& out)
{
    std::vector<std::pair<std::string, std::string>> diffs;
    std::size_t pos = 0;
    while (pos < out.size()) {
        const std::size_t nameEnd = out.find('\n', pos);
        const std::string name = out.substr(pos + 4, nameEnd - pos - 4);
        const std::string header = "\n--- ";
        std::size_t next = nameEnd;
        // The next diff begins at a "--- " line followed by its "+++ " line.
        for (;; next += header.size()) {
            next = out.find(header, next);
            if (next == std::string::npos) {
                break;
            }
            const std::size_t lineEnd = out.find('\n', next + 1);
            const std::string other = out.substr(next + 5, lineEnd - next - 5);
            const std::string plus = "+++ " + other + "\n";
            if (out.compare(lineEnd + 1, plus.size(), plus) == 0) {
                break;
            }
        }
        const std::size_t end = next == std::string::npos ? out.size() : next + 1;
        diffs.emplace_back(name, out.substr(pos, end - pos));
        pos = end;
    }
    return diffs;
}

class ToolsTest : public GaldricTest {
protected:
    // Every entry under the test's folder, with its bytes ("/" for a folder).
    std::map<std::string, std::string> Snapshot(const std::string& where = ".")
    {
        std::map<std::string, std::string> entries;
        for (const std::string& name : Entries(where)) {
            const std::string path = where == "." ? name : where + "/" + name;
            struct stat info;
            if (stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
                entries[path] = "/";
                const auto inner = Snapshot(path);
                entries.insert(inner.begin(), inner.end());
            } else {
                entries[path] = ReadFile(path);
            }
        }
        return entries;
    }
};

// --dry-run

struct DryRunCase {
    const char* name;
    Files files;
    std::string script;  // when not empty, run with --script instead of bang
    std::vector<std::string> bang;
    std::vector<std::string> options;
    std::string diff;
    int status;
    std::vector<std::string> boxes;
};

void PrintTo(const DryRunCase& c, std::ostream* out)
{
    *out << c.name;
}

// Eleven files named in one script, none of them there: each warning
// names its own file.
DryRunCase ElevenMissingFiles()
{
    DryRunCase c{"EachOfElevenFilesKeepsItsName", {}, "", {}, {}, "", 5, {}};
    for (int i = 1; i <= 11; ++i) {
        const std::string name = "f" + std::to_string(i) + ".txt";
        c.script += "!GaldReplace " + name + " a b\n";
        c.boxes.push_back(NotFound("a", name, "\n\nReplace canceled!", "The file does not exist."));
    }
    return c;
}

class DryRunTest : public ToolsTest, public ::testing::WithParamInterface<DryRunCase> {
protected:
    std::vector<std::string> Arguments(bool dryRun)
    {
        std::vector<std::string> args = GetParam().options;
        if (dryRun) {
            args.push_back("--dry-run");
        }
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
    const std::string reason = ReasonIn(dry.boxes[0].text, "The line couldn't be added to the file\n\nnowhere/x.txt");
    EXPECT_FALSE(reason.empty()) << dry.boxes[0].text;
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
            mkdir(name.substr(0, name.rfind('/')).c_str(), 0755);
        }
        WriteFile(name, bytes);
    }
    if (!c.script.empty()) {
        WriteFile("bangs.txt", c.script);
    }
    const auto before = Snapshot();

    const GaldricRun dry = Run(Arguments(true));
    EXPECT_EQ(dry.status, c.status) << dry.err;
    EXPECT_EQ(dry.out, c.diff);
    EXPECT_EQ(Texts(dry.boxes), c.boxes);
    EXPECT_EQ(Snapshot(), before) << "the dry run changed the folder";

    const GaldricRun real = Run(Arguments(false));
    EXPECT_EQ(real.status, c.status == 1 ? 0 : c.status) << real.err;
    EXPECT_EQ(Texts(real.boxes), Texts(dry.boxes));
    std::map<std::string, std::string> expected = before;
    for (const auto& [name, diff] : DiffsByFile(dry.out)) {
        const auto old = before.find(name);
        const AppliedDiff applied = ApplyUnifiedDiff(old == before.end() ? "" : old->second, diff);
        EXPECT_EQ(applied.error, "") << name << "\n" << diff;
        expected[name] = applied.after;
    }
    EXPECT_EQ(Snapshot(), expected) << "the real run did not do what the dry run showed";
}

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
    const GaldricRun run = Run({"--dry-run", "!GaldReplace", "big.txt @^line 50000_@ changed"});
    EXPECT_EQ(run.status, 1) << run.err;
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
    std::string temporary = folder + "-tmp-XXXXXX";
    ASSERT_NE(mkdtemp(&temporary[0]), nullptr);
    WriteFile("f.txt", "a\n");
    WriteFile("bangs.txt", "!GaldReplace f.txt a b\n!GaldAppend new.txt x\n!GaldDelete nowhere/f.txt a\n");
    RunOptions options;
    options.environment = {{"TMPDIR", temporary}};
    const GaldricRun run = Run({"--dry-run", "--script", "bangs.txt"}, options);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_EQ(Entries(temporary), std::vector<std::string>{});
    rmdir(temporary.c_str());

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
    std::string json;               // the objects, one a line
    int status;
};

void PrintTo(const ExplainCase& c, std::ostream* out)
{
    *out << c.name;
}

class ExplainTest : public ToolsTest, public ::testing::WithParamInterface<ExplainCase> {};

TEST_P(ExplainTest, PrintsHowTheArgumentsAreReadAndTouchesNothing)
{
    const GaldricRun run = Run([] {
        std::vector<std::string> args = {"--explain", "--json"};
        args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
        return args;
    }());
    EXPECT_EQ(run.status, GetParam().status) << run.err;
    EXPECT_EQ(AsText(run.out), GetParam().json);
    EXPECT_EQ(Entries(), std::vector<std::string>{}) << "the explanation touched a file";
}

std::string Tokens(const std::vector<std::string>& tokens)
{
    std::string out = ", \"tokens\": [";
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        out += (i > 0 ? ", " : "") + tokens[i];
    }
    return out + "]";
}

// The object of a Delete of f.txt: the hints follow the search text.
std::string DeleteObject(const std::string& argumentsJson, const std::string& searchJson, const std::string& facts)
{
    return "{\"command\": \"!GaldDelete\", \"arguments\": \"f.txt " + argumentsJson +
           "\", \"known\": true, \"no_escape\": false" +
           Tokens({"{\"role\": \"file name\", \"text\": \"f.txt\", \"from_escape\": []}",
                   "{\"role\": \"search text\", \"text\": \"" + searchJson + "\", \"from_escape\": []}"}) +
           ", \"search_text\": \"" + searchJson + "\", " + facts + "}\n";
}

ExplainCase Pattern(const char* name, const std::string& pattern, const std::string& facts)
{
    std::string json;
    for (const char c : pattern) {
        json += c == '\\' ? "\\\\" : std::string(1, c);
    }
    return ExplainCase{name, {"!GaldDelete", "f.txt " + pattern}, DeleteObject(json, json, facts), 0};
}

std::string Sets(int count)
{
    std::string sets;
    for (int i = 0; i < count; ++i) {
        sets += "[!-~]";
    }
    return sets;
}

const std::string NO_HINTS = "\"start_char\": null, \"anchored\": false, \"required_text\": null";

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
        ExplainCase{"Empty", {"!GaldDelete", "f.txt @@"},
                    DeleteObject("@@", "", "\"compiles\": true, \"program_size\": 10, " + NO_HINTS), 0},
        Pattern("LargestProgram", Sets(334), "\"compiles\": true, \"program_size\": 32739, " + NO_HINTS),
        // The engine's own messages.
        Pattern("TooBig", Sets(335), "\"compiles\": false, \"error\": \"regexp too big\""),
        Pattern("UnmatchedParenthesis", "(a", "\"compiles\": false, \"error\": \"unmatched ()\""),
        Pattern("NestedOperators", "a**", "\"compiles\": false, \"error\": \"nested *?+\""),
        Pattern("OperatorFirst", "*a", "\"compiles\": false, \"error\": \"?+* follows nothing\""),
        Pattern("EmptyOperand", "^*", "\"compiles\": false, \"error\": \"*+ operand could be empty\""),
        Pattern("Range", "[b-a]", "\"compiles\": false, \"error\": \"invalid [] range\""),
        Pattern("UnclosedSet", "[]", "\"compiles\": false, \"error\": \"unmatched []\""),
        Pattern("TenGroups", "((((((((((a))))))))))", "\"compiles\": false, \"error\": \"too many ()\""),
        Pattern("TrailingBackslash", "ab\\", "\"compiles\": false, \"error\": \"trailing \\\\\"")),
    [](const ::testing::TestParamInfo<ExplainCase>& info) { return std::string(info.param.name); });

const std::string FILE_TOKEN = "{\"role\": \"file name\", \"text\": \"f.txt\", \"from_escape\": []}";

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
                        "\"anchored\": false, \"required_text\": null}\n",
                    0},
        // A file name never takes escapes: its backslashes stay.
        ExplainCase{"FileNameAsWritten",
                    {"!GaldAppend", "@C:\\My Files\\a\\#.txt@ @\\^go@"},
                    "{\"command\": \"!GaldAppend\", \"arguments\": \"@C:\\\\My Files\\\\a\\\\#.txt@ @\\\\^go@\", "
                    "\"known\": true, \"no_escape\": false" +
                        Tokens({"{\"role\": \"file name\", \"text\": \"C:\\\\My Files\\\\a\\\\#.txt\", "
                                "\"from_escape\": []}",
                                "{\"role\": \"text\", \"text\": \"!go\", \"from_escape\": [0]}"}) +
                        "}\n",
                    0},
        ExplainCase{"NoEscapeSettingMakesTheSearchTextLiteral",
                    {"--set", "GaldricNoEscape", "!GaldDeleteAll", "f.txt a.b"},
                    "{\"command\": \"!GaldDeleteAll\", \"arguments\": \"f.txt a.b\", \"known\": true, "
                    "\"no_escape\": true" +
                        Tokens({FILE_TOKEN, "{\"role\": \"search text\", \"text\": \"a.b\", \"from_escape\": []}"}) +
                        ", \"search_text\": \"a\\\\.b\", \"compiles\": true, \"program_size\": 22, "
                        "\"start_char\": \"a\", \"anchored\": false, \"required_text\": null}\n",
                    0},
        ExplainCase{"SaveVariableWithTheShellsValue",
                    {"--set", "Width=640", "!GaldSaveEvar", "f.txt Width"},
                    "{\"command\": \"!GaldSaveEvar\", \"arguments\": \"f.txt Width\", \"known\": true, "
                    "\"no_escape\": false" +
                        Tokens({FILE_TOKEN, "{\"role\": \"variable name\", \"text\": \"Width\", \"from_escape\": []}",
                                "{\"role\": \"value\", \"text\": \"\", \"from_escape\": []}"}) +
                        ", \"search_text\": \"[\\t\\t]*([wW][iI][dD][tT][hH]).*\", \"compiles\": true, "
                        "\"program_size\": 61, " +
                        NO_HINTS + ", \"new_line\": \"Width \\\"640\\\"\", \"value_from_shell\": true}\n",
                    0},
        // A byte of the name that is no letter is matched as itself.
        ExplainCase{"SaveVariableWithAValue",
                    {"!GaldSaveEvar", "f.txt x_1 @\\#5@"},
                    "{\"command\": \"!GaldSaveEvar\", \"arguments\": \"f.txt x_1 @\\\\#5@\", \"known\": true, "
                    "\"no_escape\": false" +
                        Tokens({FILE_TOKEN, "{\"role\": \"variable name\", \"text\": \"x_1\", \"from_escape\": []}",
                                "{\"role\": \"value\", \"text\": \"$5\", \"from_escape\": [0]}"}) +
                        ", \"search_text\": \"[\\t\\t]*([xX]\\\\_1).*\", \"compiles\": true, \"program_size\": 47, " +
                        NO_HINTS + ", \"new_line\": \"x_1 \\\"$5\\\"\", \"value_from_shell\": false}\n",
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
    EXPECT_EQ(AsText(run.out),
              "{\"command\": \"!GaldToggleNoEscape\", \"arguments\": \"\", \"known\": true, \"no_escape\": false, "
              "\"no_escape_after\": true}\n"
              "{\"command\": \"!GaldInsertAfter\", \"arguments\": \"f.txt ^a @x y@\", \"known\": true, "
              "\"no_escape\": true" +
                  Tokens({FILE_TOKEN, "{\"role\": \"search text\", \"text\": \"^a\", \"from_escape\": []}",
                          "{\"role\": \"text\", \"text\": \"x y\", \"from_escape\": []}"}) +
                  ", \"search_text\": \"\\\\^a\", \"compiles\": true, \"program_size\": 17, \"start_char\": \"^\", "
                  "\"anchored\": false, \"required_text\": null}\n");
    EXPECT_EQ(Entries(), std::vector<std::string>{"bangs.txt"});
}

// For people: each token on its line, a mark under each byte an escape
// pair made, and the engine's message for a search text that fails.
TEST_F(ToolsTest, ExplainForPeople)
{
    WriteFile("f.txt", "a\n");
    const GaldricRun run = Run({"--module", "no-such-module", "--explain", "!GaldReplace", "f.txt a\\#b @x \\=y\\=@"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(AsText(run.out),
              "!GaldReplace f.txt a\\#b @x \\=y\\=@\n"
              "  file name      f.txt\n"
              "  search text    a$b\n"
              "                  ^ from an escape pair\n"
              "  template       x \"y\"\n"
              "                   ^ ^ from an escape pair\n"
              "  compiles       yes, into a program of 14 bytes\n"
              "  start char     a\n"
              "  anchored       no\n"
              "  required text  (none)\n");

    WriteFile("bangs.txt", "!GaldInsertBefore f.txt (a x\n!GaldToggleNoEscape\n!GaldSaveEvar f.txt W\n");
    const GaldricRun script = Run({"--explain", "--script", "bangs.txt"});
    EXPECT_EQ(script.status, 0) << script.err;
    EXPECT_EQ(AsText(script.out),
              "!GaldInsertBefore f.txt (a x\n"
              "  file name      f.txt\n"
              "  search text    (a\n"
              "  text           x\n"
              "  compiles       no: unmatched () (so no line matches)\n"
              "\n"
              "!GaldToggleNoEscape\n"
              "  no-escape mode turns on for the bangs after it\n"
              "\n"
              "!GaldSaveEvar f.txt W\n"
              "  file name      f.txt\n"
              "  variable name  W\n"
              "  value          (none: the shell's value)\n"
              "  search text    [<TAB><TAB>]*([wW]).*\n"
              "  new line       W \"\"\n"
              "  compiles       yes, into a program of 37 bytes\n"
              "  start char     (any)\n"
              "  anchored       no\n"
              "  required text  (none)\n");
    EXPECT_EQ(ReadFile("f.txt"), "a\n");
}

// --dry-run and --explain are each a way to run, and --json is --explain's.
TEST_F(ToolsTest, OptionsThatDoNotGoTogether)
{
    for (const std::vector<std::string>& args : {std::vector<std::string>{"--dry-run", "--explain", "!GaldAppend", "f"},
                                                 {"--dry-run", "--about"},
                                                 {"--explain", "--about"},
                                                 {"--json", "!GaldAppend", "f"}}) {
        const GaldricRun run = Run(args);
        EXPECT_EQ(run.status, 2) << args[0] << " " << args[1];
    }
    EXPECT_EQ(Entries(), std::vector<std::string>{});
}

} // namespace
