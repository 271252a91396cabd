// The module frame through the stand-in shell: settings, the toggle, the
// revision reply, the command line, and Append.
#include "tests/e2e/e2e.h"

#include <fstream>
#include <ostream>

namespace {

// The box's text for deleting b from f.txt. Tests that compare against it must use exactly that
// file name and search text.
const std::string DELETE_B_PROMPT = "Do you really want to delete\n\nb\n\n in the file\n\nf.txt";

class ModuleTest : public GaldricTest {
protected:
    // What --about prints: the revision reply and galdric's line end.
    static std::string RevisionLine()
    {
        // Under wine the program's output ends in CRLF and is compared as it comes, so the
        // expected line end has to follow the platform.
        return std::string("Galdric.dll: ") + GALDRIC_EXPECTED_REVISION + (UnderWine() ? "\r\n" : "\n");
    }
};

TEST_F(ModuleTest, WithoutSettingsNothingPromptsAndPatternsArePatterns)
{
    WriteFile("f.txt", "a.b\naxb\nb\n");
    // The dot stands for one character of any kind, so a.b and axb both go, while b is too short
    // to match.
    const GaldricRun run = Run({"!GaldDeleteAll", "f.txt a.b"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(run.boxes.empty());
    EXPECT_EQ(ReadFile("f.txt"), "b\r\n");
}

TEST_F(ModuleTest, EachSettingSwitchesItsFlagOn)
{
    WriteFile("f.txt", "a\nb\n");
    // A name without a value counts as on. The answer no keeps line b in the file for the next run
    // to delete.
    GaldricRun run = Run({"--set", "GaldricConfirmation", "--answer", "no", "!GaldDelete", "f.txt b"});
    ASSERT_EQ(run.boxes.size(), 1u) << run.err;
    EXPECT_EQ(run.boxes[0].title, "User Confirmation");
    EXPECT_EQ(run.boxes[0].style, "question");
    EXPECT_EQ(run.boxes[0].text, DELETE_B_PROMPT);
    EXPECT_EQ(run.boxes[0].answer, "no");
    EXPECT_EQ(ReadFile("f.txt"), "a\r\nb\r\n");

    // Only GaldricDebug is passed here, and that alone brings up the prompt, with the search
    // string added at its end.
    run = Run({"--set", "GaldricDebug=yes", "--answer", "yes", "!GaldDelete", "f.txt b"});
    ASSERT_EQ(run.boxes.size(), 1u) << run.err;
    EXPECT_EQ(run.boxes[0].text, DELETE_B_PROMPT + "\n\nSearch String was:\n\nb");
    EXPECT_EQ(ReadFile("f.txt"), "a\r\n");

    WriteFile("f.txt", "a.b\naxb\n");
    // Now the dot is literal: a.b goes and axb stays, where the same command without the setting
    // removes both.
    run = Run({"--set", "GaldricNoEscape=1", "!GaldDeleteAll", "f.txt a.b"});
    EXPECT_TRUE(run.boxes.empty());
    EXPECT_EQ(ReadFile("f.txt"), "axb\r\n");
}

TEST_F(ModuleTest, RcFilesFollowTheShellsRules)
{
    // The definitions that count are indented, in another letter case, or parted from their value
    // by blanks or a tab. GaldricDebug is first true and then OFF, so the prompt must come without
    // its search string part.
    WriteFile("theme.rc",
              "; a comment\n"
              "   # another comment\n"
              "\n"
              "  galdricconfirmation\n"
              "GaldricDebug   true\n"
              "GaldricDebug\tOFF\r\n"
              "Width \"20 px\"\n");
    WriteFile("f.txt", "b\nWidth 1\n");
    // SaveEvar gets no value here and writes the one the rc file gives: Width 1 becomes Width "20
    // px".
    WriteFile("bangs.txt", "!GaldDelete f.txt b\n!GaldSaveEvar f.txt Width\n");
    const GaldricRun ok = Run({"--rc", "theme.rc", "--answer", "yes", "--answer", "yes", "--script", "bangs.txt"});
    EXPECT_EQ(ok.status, 0) << ok.err;
    ASSERT_EQ(ok.boxes.size(), 2u) << ok.err;
    EXPECT_EQ(ok.boxes[0].text, DELETE_B_PROMPT) << "confirmation on, the later definition turned debug off";
    EXPECT_EQ(ReadFile("f.txt"), "Width \"20 px\"\r\n");
}

TEST_F(ModuleTest, TheLastDefinitionOfASettingWins)
{
    WriteFile("f.txt", "b\n");
    const GaldricRun run = Run({"--set", "GaldricConfirmation", "--set", "GaldricConfirmation=No", "!GaldDelete",
                                "f.txt b"});
    EXPECT_TRUE(run.boxes.empty());
    EXPECT_EQ(ReadFile("f.txt"), "");
}

// The mode carries over from one script line to the next. After the first toggle a.b is literal
// and once.txt keeps axb; after the second it is a pattern again and twice.txt loses both lines.
TEST_F(ModuleTest, ToggleTwiceRestoresTheConfiguredModeAndIgnoresItsArguments)
{
    WriteFile("once.txt", "a.b\naxb\n");
    WriteFile("twice.txt", "a.b\naxb\n");
    WriteFile("bangs.txt",
              "!GaldToggleNoEscape some ignored text\n"
              "!GaldDeleteAll once.txt a.b\n"
              "\n"
              "!galdtogglenoescape\n"
              "!GaldDeleteAll twice.txt a.b\n");
    const GaldricRun run = Run({"--script", "bangs.txt"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadFile("once.txt"), "axb\r\n");
    EXPECT_EQ(ReadFile("twice.txt"), "");
}

TEST_F(ModuleTest, AboutPrintsTheRevisionWhateverTheModuleIsCalled)
{
    GaldricRun run = Run({"--about"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, RevisionLine());

    const std::string program = ProgramPath();
    // The module is taken from the program's own folder. The path must contain a slash: without
    // one, rfind gives npos and substr would return the whole name.
    const std::string module = program.substr(0, program.rfind('/')) + (UnderWine() ? "/Galdric.dll" : "/Galdric.so");
    const std::string renamed = UnderWine() ? "Renamed.dll" : "Renamed.so";
    {
        // The inner block closes both streams before the run, so the copy is fully written when it
        // is loaded.
        std::ifstream in(module, std::ios::binary);
        std::ofstream out(renamed, std::ios::binary);
        out << in.rdbuf();
    }
    run = Run({"--module", renamed, "--about"});
    EXPECT_EQ(run.status, 0) << run.err;
    // The reply still begins with Galdric.dll, so that name does not come from the module's file
    // name.
    EXPECT_EQ(run.out, RevisionLine());
}

TEST_F(ModuleTest, ExitStatusTellsWhatWentWrong)
{
    WriteFile("bangs.txt", "!GaldNope x\n!GaldAppend n.txt ok\n");
    GaldricRun run = Run({"--script", "bangs.txt"});
    EXPECT_EQ(run.status, 4);
    EXPECT_NE(run.err.find("!GaldNope"), std::string::npos) << run.err;
    EXPECT_EQ(ReadFile("n.txt"), "ok\r\n") << "the lines after an unknown command still run";

    // Status 2 stands for a command line that can't be carried out: empty, naming a file that is
    // missing, or giving an unknown answer. A module that can't be loaded gives 3 instead.
    EXPECT_EQ(Run({}).status, 2);
    EXPECT_EQ(Run({"--rc", "missing.rc", "--about"}).status, 2);
    EXPECT_EQ(Run({"--script", "missing.txt"}).status, 2);
    EXPECT_EQ(Run({"--answer", "maybe", "--about"}).status, 2);
    EXPECT_EQ(Run({"--module", "missing-module", "--about"}).status, 3);
}

TEST_F(ModuleTest, WithoutADesktopInitFailsAndNoCommandIsKnown)
{
    const GaldricRun run = Run({"!GaldAppend", "n.txt x"}, RunOptions{"", true});
    // The same status as for a module that can't be loaded; the absent n.txt shows that the append
    // never ran.
    EXPECT_EQ(run.status, 3) << run.err;
    EXPECT_FALSE(Exists("n.txt"));
}

struct AppendCase {
    // Also becomes the test's name in GoogleTest, so it must be unique and hold only letters,
    // digits and underscores.
    std::string name;
    std::string before;  // empty: no file
    std::string arguments;
    std::string after;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// AppendCase. Without it, failures would show the struct's raw bytes.
void PrintTo(const AppendCase& appendCase, std::ostream* out)
{
    *out << appendCase.name;
}

// GaldricTest already brings the GoogleTest base class, so only the parameter interface is added;
// TestWithParam would bring in a second one.
class AppendTest : public GaldricTest, public ::testing::WithParamInterface<AppendCase> {};

TEST_P(AppendTest, AppendsOneLineWithCrLf)
{
    if (!GetParam().before.empty()) {
        WriteFile("notes.txt", GetParam().before);
    }
    const GaldricRun run = Run({"!GaldAppend", GetParam().arguments});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(run.boxes.empty());
    EXPECT_EQ(ReadFile("notes.txt"), GetParam().after);
}

// The @ quotes a text. In the escapes case \# gives $, \= gives a double quote, \^ gives !, \~
// gives ; and \@ gives a plain @, after which the last @ closes the text. A pattern's \1 is no
// such escape and is written unchanged.
INSTANTIATE_TEST_SUITE_P(
    Cases, AppendTest,
    ::testing::Values(AppendCase{"UnquotedTextEndsAtABlank", "", "notes.txt hello world", "hello\r\n"},
                      AppendCase{"QuotedTextKeepsBlanks", "", "notes.txt @hello world@", "hello world\r\n"},
                      AppendCase{"MissingTextAppendsAnEmptyLine", "first\r\n", "notes.txt", "first\r\n\r\n"},
                      AppendCase{"EmptyQuotedText", "first\r\n", "notes.txt @@", "first\r\n\r\n"},
                      AppendCase{"LastLineWithoutLineEndIsEndedFirst", "no line end", "notes.txt @, then more@",
                                 "no line end\r\n, then more\r\n"},
                      AppendCase{"EscapesInTheText", "", "notes.txt @price \\#5 \\= \\^ \\~ \\@@",
                                 "price $5 \" ! ; @\r\n"},
                      AppendCase{"PatternCharactersAreWrittenAsTheyAre", "", "notes.txt a&b.c*\\1",
                                 "a&b.c*\\1\r\n"}),
    [](const ::testing::TestParamInfo<AppendCase>& info) { return info.param.name; });

// Either setting makes a delete prompt, yet Append shows no box, and its text comes out the same
// after the toggle.
TEST_F(GaldricTest, AppendIgnoresSettingsAndNoEscapeMode)
{
    WriteFile("bangs.txt", "!GaldToggleNoEscape\n!GaldAppend notes.txt a&b.c*\\1\n");
    const GaldricRun run = Run({"--set", "GaldricConfirmation", "--set", "GaldricDebug", "--script", "bangs.txt"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(run.boxes.empty());
    EXPECT_EQ(ReadFile("notes.txt"), "a&b.c*\\1\r\n");
}

TEST_F(GaldricTest, AppendToAFileThatCannotBeOpenedWarnsAndCreatesNothing)
{
    // The command goes on the command line and not in a script file, which would itself show up in
    // the folder listing checked at the end.
    const GaldricRun run = Run({"!GaldAppend", "missing-folder/notes.txt x"});
    EXPECT_EQ(run.status, 5) << run.err;
    ASSERT_EQ(run.boxes.size(), 1u) << run.err;
    const std::string reason =
        ReasonIn(run.boxes[0].text, "The line couldn't be added to the file\n\nmissing-folder/notes.txt");
    EXPECT_EQ(reason, "The file's folder does not exist.") << run.boxes[0].text;
    // An empty listing shows that neither the file nor its missing folder was made.
    EXPECT_EQ(Entries(), std::vector<std::string>{});
}

} // namespace
