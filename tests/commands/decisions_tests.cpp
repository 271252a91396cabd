// The per-line decisions of each command over the module's flags and the
// user's answers: which lines are written, which questions are asked, and
// what the command warns about.
#include "commands/commands.h"
#include "tests/commands/commands_test_support.h"

#include <sys/stat.h>
#include <cstdio>
#include <ostream>

namespace {

// The three flags are positional: the first asks before each change, the second asks as well and
// adds the search text to the question, the third takes the search text literally. A setting
// inserted in the middle would silently change what the constants below mean.
constexpr EditSettings OFF{};
constexpr EditSettings CONFIRM{true, false, false};
constexpr EditSettings DEBUG{false, true, false};
constexpr EditSettings LITERAL_DEBUG{false, true, true};
constexpr EditSettings LITERAL{false, false, true};

constexpr Answer YES = Answer::YES;
constexpr Answer NO = Answer::NO;

// The pattern "width" matches three of these lines and "^width" two, as "maxwidth=10" holds the
// word but does not begin with it. The lines end in a bare LF, so the CR LF expected in a result
// also proves that unchanged lines were rewritten.
const std::string WIDTHS = "k=1\nwidth=10\nmaxwidth=10\nwidth=30\n";

// The file name is fixed, so this fits only questions about f.txt. Cases in debug mode append the
// search and replace texts to the result themselves.
std::string ReplacePrompt(const std::string& line, const std::string& newLine)
{
    return "Do you want to replace\n\n" + line + "\nwith\n" + newLine + "\n\n in the file\n\nf.txt";
}

// In debug mode Delete puts an empty line between "Search String was:" and the text, where Replace
// and Insert put none, so the cases spell out that tail instead of sharing it.
std::string DeletePrompt(const std::string& line)
{
    return "Do you really want to delete\n\n" + line + "\n\n in the file\n\nf.txt";
}

// `side` brings its own line breaks, "\nafter\n" or "\nbefore\n", because nothing is added between
// the text and the line.
std::string InsertPrompt(const std::string& text, const char* side, const std::string& line)
{
    return "Do you want to insert\n\n" + text + side + line + "\n\n in the file\n\nf.txt";
}

// reason: why no line could match, when it was not that none did.
std::string NotFound(const std::string& search, const std::string& file, const char* closing,
                     const std::string& reason = "")
{
    // `closing` starts with its own empty line, and the parentheses keep it outside the choice, so
    // it follows with or without a reason. With a reason the order is search text, file, reason,
    // closing.
    return "The given Search String\n\n" + search + "\n\nwasn't found in the file\n\n" + file +
           (reason.empty() ? "" : "\n\n" + reason) + closing;
}

// One run of one command on f.txt. `before` and `after` are the whole file, byte for byte, and the
// boxes are compared in full and in order, so an empty list demands that no box was shown.
// `answers` may hold more than the command should use: {NO, YES} with a single expected prompt
// shows that the command stopped by itself and not for want of an answer.
struct Case {
    const char* name;
    Command command;
    const char* args;
    EditSettings settings;
    std::vector<Answer> answers;
    std::string before;
    std::string after;
    std::vector<std::string> prompts;
    std::vector<std::string> warnings;
};

// GoogleTest prints a failing parameter through this operator, which it finds because it stands in
// the namespace of Case. The name then appears in place of a dump of the object.
std::ostream& operator<<(std::ostream& out, const Case& c)
{
    return out << c.name;
}

// CommandTest is already a ::testing::Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class Decisions : public CommandTest, public ::testing::WithParamInterface<Case> {};

TEST_P(Decisions, WriteAskAndWarnAsTheCommandDecides)
{
    const Case& c = GetParam();
    WriteFile("f.txt", c.before);
    // This has to come before the command runs, since the command takes its settings and its
    // dialogs from the fixture.
    Prepare(c.settings, c.answers);
    c.command(c.args, settings, dialogs);
    const Boxes boxes = TakeBoxes();
    EXPECT_EQ(ReadFile("f.txt"), c.after);
    EXPECT_EQ(boxes.prompts, c.prompts);
    EXPECT_EQ(boxes.warnings, c.warnings);
    // Comparing the whole listing catches a leftover temporary file as well as a lost f.txt.
    EXPECT_EQ(Entries(), std::vector<std::string>{"f.txt"}) << "nothing but the file is left in its folder";
}

// The rows fix how the commands differ after a No: Replace goes on to the next match, Delete and
// Insert stop, and the "All" forms ask about each match. A result with CR LF means the file was
// rewritten even if no line changed; one that keeps its LF, as when Save-variable gets no name,
// means it was not written. Replace swaps the whole line and not just the match: "^width" with the
// template "(&)" turns "width=10" into "(width)", "&" being the matched text.
const Case CASES[] = {
    // Replace
    {"ReplaceChangesTheFirstMatchingLineWhole", REPLACE, "f.txt width width=20", OFF, {}, WIDTHS,
     "k=1\r\nwidth=20\r\nmaxwidth=10\r\nwidth=30\r\n", {}, {}},
    {"ReplaceAllChangesEveryMatchingLine", REPLACE_ALL, "f.txt width width=20", OFF, {}, WIDTHS,
     "k=1\r\nwidth=20\r\nwidth=20\r\nwidth=20\r\n", {}, {}},
    {"ReplaceOffersTheNextMatchAfterANo", REPLACE, "f.txt width width=20", CONFIRM, {NO, YES}, WIDTHS,
     "k=1\r\nwidth=10\r\nwidth=20\r\nwidth=30\r\n",
     {ReplacePrompt("width=10", "width=20"), ReplacePrompt("maxwidth=10", "width=20")}, {}},
    {"ReplaceTakesABoxThatCannotBeShownAsNo", REPLACE, "f.txt width width=20", CONFIRM, {}, WIDTHS,
     "k=1\r\nwidth=10\r\nmaxwidth=10\r\nwidth=30\r\n",
     {ReplacePrompt("width=10", "width=20"), ReplacePrompt("maxwidth=10", "width=20"),
      ReplacePrompt("width=30", "width=20")},
     {}},
    {"ReplaceAllAsksForEachLineOnItsOwn", REPLACE_ALL, "f.txt ^width @(&)@", CONFIRM, {YES, NO}, WIDTHS,
     "k=1\r\n(width)\r\nmaxwidth=10\r\nwidth=30\r\n",
     {ReplacePrompt("width=10", "(width)"), ReplacePrompt("width=30", "(width)")}, {}},
    {"ReplaceAsksInDebugModeAlone", REPLACE, "f.txt (fo+)=(.*) \\2=\\1", DEBUG, {YES}, "foo=1\n", "1=foo\r\n",
     {ReplacePrompt("foo=1", "1=foo") + "\n\nSearch String was:\n(fo+)=(.*)\n\nReplace String was:\n\\2=\\1"}, {}},
    {"ReplaceInNoEscapeModeTakesBothTextsLiterally", REPLACE_ALL, "f.txt a.b @&\\1 x@", LITERAL_DEBUG, {YES},
     "axb\nza.bz\n", "axb\r\n&\\1 x\r\n",
     {ReplacePrompt("za.bz", "&\\1 x") + "\n\nSearch String was:\na\\.b\n\nReplace String was:\n&\\1 x"}, {}},
    {"ReplaceWarnsWhenNothingMatchesAndStillRewrites", REPLACE, "f.txt zz y", OFF, {}, "a\nb", "a\r\nb\r\n", {},
     {NotFound("zz", "f.txt", "\n\nReplace canceled!")}},
    {"ReplaceWarnsWithTheSearchTextAsEscaped", REPLACE, "f.txt .?*+[]_^()|\\&$ y", LITERAL, {}, "a\n", "a\r\n", {},
     {NotFound("\\.\\?\\*\\+\\[\\]\\_\\^\\(\\)\\|\\\\\\&$", "f.txt", "\n\nReplace canceled!")}},
    {"ReplaceWithAPatternThatDoesNotCompileMatchesNothing", REPLACE, "f.txt ( y", OFF, {}, "(\n", "(\r\n", {},
     {NotFound("(", "f.txt", "\n\nReplace canceled!", "The search text is not a valid pattern: unmatched ()")}},
    {"InsertNamesThePatternsFaultToo", INSERT_BEFORE, "f.txt [a new", OFF, {}, "a\n", "a\r\n", {},
     {NotFound("[a", "f.txt", "\n\nInsertion canceled!", "The search text is not a valid pattern: unmatched []")}},
    {"ReplaceAllAnsweredNoEverywhereWarnsOfNothing", REPLACE_ALL, "f.txt a b", CONFIRM, {NO, NO}, "a\na\n",
     "a\r\na\r\n", {ReplacePrompt("a", "b"), ReplacePrompt("a", "b")}, {}},
    {"ReplaceByAnEmptyTemplateLeavesAnEmptyLine", REPLACE, "f.txt b", OFF, {}, "a\nb\nc\n", "a\r\n\r\nc\r\n", {},
     {}},

    // Delete
    {"DeleteRemovesTheFirstMatchingLineOnly", DELETE, "f.txt width", OFF, {}, WIDTHS,
     "k=1\r\nmaxwidth=10\r\nwidth=30\r\n", {}, {}},
    {"DeleteAllRemovesEveryMatchingLine", DELETE_ALL, "f.txt width", OFF, {}, WIDTHS, "k=1\r\n", {}, {}},
    {"DeleteStopsAfterANo", DELETE, "f.txt width", CONFIRM, {NO, YES}, WIDTHS,
     "k=1\r\nwidth=10\r\nmaxwidth=10\r\nwidth=30\r\n", {DeletePrompt("width=10")}, {}},
    {"DeleteAllAsksForEachLineOnItsOwn", DELETE_ALL, "f.txt width", CONFIRM, {YES, NO, YES}, WIDTHS,
     "k=1\r\nmaxwidth=10\r\n",
     {DeletePrompt("width=10"), DeletePrompt("maxwidth=10"), DeletePrompt("width=30")}, {}},
    {"DeleteTakesABoxThatCannotBeShownAsNo", DELETE, "f.txt width", CONFIRM, {}, WIDTHS,
     "k=1\r\nwidth=10\r\nmaxwidth=10\r\nwidth=30\r\n", {DeletePrompt("width=10")}, {}},
    {"DeleteAllKeepsEveryLineWhoseBoxCannotBeShown", DELETE_ALL, "f.txt width", CONFIRM, {YES}, WIDTHS,
     "k=1\r\nmaxwidth=10\r\nwidth=30\r\n",
     {DeletePrompt("width=10"), DeletePrompt("maxwidth=10"), DeletePrompt("width=30")}, {}},
    {"DeleteInDebugModeShowsTheEscapedSearchText", DELETE_ALL, "f.txt a.b", LITERAL_DEBUG, {YES}, "axb\na.b\n",
     "axb\r\n", {DeletePrompt("a.b") + "\n\nSearch String was:\n\na\\.b"}, {}},
    {"DeleteNeverWarns", DELETE, "f.txt (", CONFIRM, {}, "(\nb\n", "(\r\nb\r\n", {}, {}},
    {"DeleteWithAnEmptySearchTextRemovesTheFirstLine", DELETE, "f.txt", OFF, {}, "a\nb\n", "b\r\n", {}, {}},

    // Insert
    {"InsertAfterPutsTheLineAfterTheFirstMatchOnly", INSERT_AFTER, "f.txt width @new = 1@", OFF, {}, WIDTHS,
     "k=1\r\nwidth=10\r\nnew = 1\r\nmaxwidth=10\r\nwidth=30\r\n", {}, {}},
    {"InsertBeforePutsTheLineBeforeTheFirstMatchOnly", INSERT_BEFORE, "f.txt width new", OFF, {}, WIDTHS,
     "k=1\r\nnew\r\nwidth=10\r\nmaxwidth=10\r\nwidth=30\r\n", {}, {}},
    {"InsertOffersOnceAndANoInsertsNothing", INSERT_AFTER, "f.txt width new", CONFIRM, {NO, YES}, WIDTHS,
     "k=1\r\nwidth=10\r\nmaxwidth=10\r\nwidth=30\r\n", {InsertPrompt("new", "\nafter\n", "width=10")}, {}},
    {"InsertTakesABoxThatCannotBeShownAsNo", INSERT_BEFORE, "f.txt width new", CONFIRM, {}, WIDTHS,
     "k=1\r\nwidth=10\r\nmaxwidth=10\r\nwidth=30\r\n", {InsertPrompt("new", "\nbefore\n", "width=10")}, {}},
    {"InsertInNoEscapeModeEscapesOnlyTheSearchText", INSERT_BEFORE, "f.txt a.b @& \\1.@", LITERAL_DEBUG, {YES},
     "axb\na.b\n", "axb\r\n& \\1.\r\na.b\r\n",
     {InsertPrompt("& \\1.", "\nbefore\n", "a.b") + "\n\nSearch String was:\na\\.b\n\nInsert String was:\n& \\1."},
     {}},
    {"InsertWarnsWhenNothingMatches", INSERT_AFTER, "f.txt zz new", OFF, {}, "a\n", "a\r\n", {},
     {NotFound("zz", "f.txt", "\n\nInsertion canceled!")}},
    {"InsertIntoAnEmptyFileWarnsAndLeavesItEmpty", INSERT_AFTER, "f.txt", OFF, {}, "", "", {},
     {NotFound("", "f.txt", "\n\nInsertion canceled!")}},
    {"InsertWithoutATextInsertsAnEmptyLine", INSERT_AFTER, "f.txt ^a", OFF, {}, "a", "a\r\n\r\n", {}, {}},

    // Save-variable, which is Replace on texts of its own making
    {"SaveVariableRewritesTheFirstLineHoldingTheName", SAVE_VARIABLE, "f.txt Width 20", OFF, {},
     "Height 3\nMaxWidth 5\n\tWidth 10\n", "Height 3\r\nWidth \"20\"\r\n\tWidth 10\r\n", {}, {}},
    {"SaveVariableWarnsWithItsComposedSearchText", SAVE_VARIABLE, "f.txt x_1 @20 px@", OFF, {}, "a\n", "a\r\n", {},
     {NotFound("[\t\t]*([xX]\\_1).*", "f.txt", "\n\nReplace canceled!")}},
    {"SaveVariableAsksAsReplaceDoes", SAVE_VARIABLE, "f.txt Width @20 px@", DEBUG, {NO, YES},
     "\tWIDTH 1\nwidth 2\n", "\tWIDTH 1\r\nWidth \"20 px\"\r\n",
     {ReplacePrompt("\tWIDTH 1", "Width \"20 px\"") +
          "\n\nSearch String was:\n[\t\t]*([wW][iI][dD][tT][hH]).*\n\nReplace String was:\nWidth \"20 px\"",
      ReplacePrompt("width 2", "Width \"20 px\"") +
          "\n\nSearch String was:\n[\t\t]*([wW][iI][dD][tT][hH]).*\n\nReplace String was:\nWidth \"20 px\""},
     {}},
    // The value reaches the file byte for byte: no second pass of the
    // escapes, no template expansion, in no-escape mode as well.
    {"SaveVariableKeepsTheBackslashesOfANetworkPath", SAVE_VARIABLE, "f.txt Path @\\\\nas\\themes@", OFF, {},
     "path C:\\\n", "Path \"\\\\nas\\themes\"\r\n", {}, {}},
    {"SaveVariableWritesAnAmpersandAndGroupReferencesAsTyped", SAVE_VARIABLE, "f.txt Name @Tom & Jerry \\1@", OFF,
     {}, "name x\n", "Name \"Tom & Jerry \\1\"\r\n", {}, {}},
    {"SaveVariableWritesAnEscapedAtSign", SAVE_VARIABLE, "f.txt Mail @me\\@example.com@", OFF, {}, "mail x\n",
     "Mail \"me@example.com\"\r\n", {}, {}},
    {"SaveVariableWorksInNoEscapeMode", SAVE_VARIABLE, "f.txt Width 20", LITERAL, {}, "a\n\tWidth 1\n",
     "a\r\nWidth \"20\"\r\n", {}, {}},
    {"SaveVariableMatchesOtherBytesOfTheNameAsThemselves", SAVE_VARIABLE, "f.txt a^b]_ 1", OFF, {},
     "axb]_ 0\na^b] 0\nA^B]_ 0\n", "axb]_ 0\r\na^b] 0\r\na^b]_ \"1\"\r\n", {}, {}},
    // Without a name every line would match: the first one would be lost.
    {"SaveVariableWithoutANameLeavesTheFileAndWarns", SAVE_VARIABLE, "f.txt", OFF, {}, "a\nb\n", "a\nb\n", {},
     {"The file\n\nf.txt\n\nwasn't edited: no variable name was given.\n\nThe file was left as it was."}},
    {"SaveVariableWithAnEmptyQuotedNameLeavesTheFile", SAVE_VARIABLE, "f.txt @@ 5", CONFIRM, {}, "a\n", "a\n",
     {}, {"The file\n\nf.txt\n\nwasn't edited: no variable name was given.\n\nThe file was left as it was."}},
    {"SaveVariableEndsEachLineOfAValueWithCrLf", SAVE_VARIABLE, "f.txt W @1\n2@", OFF, {}, "w\n",
     "W \"1\r\n2\"\r\n", {}, {}},

    // Texts a command writes end each of their lines with CR LF
    {"InsertEndsEachLineOfItsTextWithCrLf", INSERT_AFTER, "f.txt a @b\nc@", OFF, {}, "a\n", "a\r\nb\r\nc\r\n", {},
     {}},
    {"ReplaceEndsEachLineOfItsResultWithCrLf", REPLACE, "f.txt x(a) @\\1\n&@", OFF, {}, "xa\n", "a\r\nxa\r\n", {},
     {}},
};

// GoogleTest accepts only letters, digits and underscores in these names and wants each to be
// unique within the suite, so a new row needs a fresh `name` of that form.
INSTANTIATE_TEST_SUITE_P(Commands, Decisions, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

// This stands apart from the table because SAVE_VARIABLE runs there without any shell variable
// set. Both ways to give an empty value are covered, leaving it out and quoting nothing with "@@";
// each makes the command ask for the variable of that name.
TEST_F(CommandTest, SaveVariableTakesAnEmptyValueFromTheShell)
{
    // "Empty" is set to an empty text on purpose: an unset name would expand to "$Empty$" itself,
    // and that would be written instead of "".
    variables.values = {{"Width", "640"}, {"Empty", ""}, {"Mail", "me@example.com"}};
    WriteFile("f.txt", "width 1\nempty 2\nmail 3\n");
    SaveVariable("f.txt Width", settings, dialogs, variables);
    SaveVariable("f.txt Empty @@", settings, dialogs, variables);
    // An "@" in the shell's value is a byte like any other.
    SaveVariable("f.txt Mail", settings, dialogs, variables);
    // The three calls edit the same file in turn, so this also shows that each one kept the lines
    // of the others. The names are written as given in the arguments, "Width" for the file's
    // "width".
    EXPECT_EQ(ReadFile("f.txt"), "Width \"640\"\r\nEmpty \"\"\r\nMail \"me@example.com\"\r\n");
    EXPECT_TRUE(TakeBoxes().warnings.empty());
}

TEST_F(CommandTest, AMissingFileIsNeverCreated)
{
    // A null `closing` marks the commands that must stay silent about a missing file, which are
    // the two Deletes; the others warn with their own closing words.
    const struct {
        Command command;
        const char* closing;
    } commands[] = {
        {REPLACE, "\n\nReplace canceled!"}, {REPLACE_ALL, "\n\nReplace canceled!"},
        {DELETE, nullptr},                  {DELETE_ALL, nullptr},
        {INSERT_AFTER, "\n\nInsertion canceled!"}, {INSERT_BEFORE, "\n\nInsertion canceled!"},
    };
    for (const auto& c : commands) {
        // Confirmation is on and a YES is waiting, so a question asked by mistake would be
        // recorded and would fail the check on prompts below.
        Prepare(CONFIRM, {YES});
        c.command("missing.txt a b", settings, dialogs);
        const Boxes boxes = TakeBoxes();
        EXPECT_TRUE(boxes.prompts.empty());
        if (c.closing != nullptr) {
            EXPECT_EQ(boxes.warnings,
                      std::vector<std::string>{NotFound("a", "missing.txt", c.closing, "The file does not exist.")});
        } else {
            EXPECT_TRUE(boxes.warnings.empty());
        }
    }
    // The listing is checked once after all six commands, so a file created by any of them and
    // left there fails the test.
    EXPECT_TRUE(Entries().empty());
}

TEST_F(CommandTest, AFolderNameIsAFileThatCannotBeRead)
{
    // An assertion that ends the test, since without the folder the calls below would meet a
    // missing file and take another path.
    ASSERT_EQ(mkdir("sub", 0755), 0);
    DeleteLines("sub", Scope::EveryMatch, settings, dialogs);
    ReplaceLines("sub a b", Scope::EveryMatch, settings, dialogs);
    // One warning is expected from two calls: Delete says nothing about a file it cannot read, and
    // Replace names the reason.
    EXPECT_EQ(TakeBoxes().warnings,
              std::vector<std::string>{NotFound("a", "sub", "\n\nReplace canceled!", "It is not a regular file.")});
    EXPECT_EQ(Entries(), std::vector<std::string>{"sub"});
    // The folder is looked into as well, in case a command put a file inside it.
    EXPECT_TRUE(Entries("sub").empty());
}

} // namespace

namespace {

// A file big enough that its lines are searched on several threads: the
// lines, the questions and the answers still meet in file order, and each
// change is made from its own line's match. Line i is "key<i>=v<i>"; the
// lines whose number ends in 7 match.
struct BigCase {
    const char* name;
    Command command;
    // This chooses the arguments and the expected lines but not the command, so it has to agree
    // with `command`.
    bool deleting;   // Delete, else Replace with "\2:\1"
    // Read only when the expected result is built: nothing after the first accepted match changes
    // or is asked about. It has to agree with `command` too.
    bool firstOnly;
    EditSettings settings;
    // The answer to the question about the matching line of this rank;
    // null: nothing is asked.
    Answer (*answer)(int rank);
};

std::ostream& operator<<(std::ostream& out, const BigCase& c)
{
    return out << c.name;
}

std::string BigLine(int i)
{
    char text[32];
    std::snprintf(text, sizeof text, "key%05d=v%d", i, i);
    return text;
}

class BigFiles : public CommandTest, public ::testing::WithParamInterface<BigCase> {};

// The loop works out line by line what the command should do, giving the expected file, the
// questions and the scripted answers; then the command runs once and is compared with that. Since
// every line carries its own number, a change made from another line's match or an answer given to
// the wrong question alters the result.
TEST_P(BigFiles, AreDecidedInFileOrder)
{
    constexpr int LINES = 40000;  // 640 KB
    const BigCase& c = GetParam();
    std::string before;
    std::string after;
    std::vector<Answer> answers;
    std::vector<std::string> prompts;
    bool done = false;
    int rank = 0;
    for (int i = 0; i < LINES; ++i) {
        const std::string line = BigLine(i);
        before += line + "\n";
        // The same choice as "[0-9]*7)=" makes in the pattern, a last digit of 7, which gives 4000
        // matches in 40000 lines. Once `done` is set, later matches are copied like any other
        // line.
        if (done || i % 10 != 7) {
            after += line + "\r\n";
            continue;
        }
        char number[8];
        std::snprintf(number, sizeof number, "%05d", i);
        const std::string changed = "v" + std::to_string(i) + ":" + number;
        // Without an answer function nothing is asked and each match counts as accepted; `rank`
        // moves on only when a question is due.
        const Answer answer = c.answer != nullptr ? c.answer(rank++) : YES;
        if (c.answer != nullptr) {
            answers.push_back(answer);
            // Recorded before the answer is looked at, because a refused line has been asked about
            // too.
            prompts.push_back(c.deleting ? DeletePrompt(line) : ReplacePrompt(line, changed));
        }
        // A refused line is kept, though with CR LF. An accepted deletion falls through both
        // branches and adds nothing.
        if (answer != YES) {
            after += line + "\r\n";
        } else if (!c.deleting) {
            after += changed + "\r\n";
        }
        // Reached only while `done` is still false, so it cannot reopen a search that has ended. A
        // No leaves it false, and the next match is offered.
        done = answer == YES && c.firstOnly;
    }
    WriteFile("f.txt", before);
    Prepare(c.settings, answers);
    // Delete's pattern stops at the "=" because it needs no groups; Replace also captures the
    // value for its template. The leading "^key" ties both to the start of a line.
    c.command(c.deleting ? "f.txt ^key([0-9]*7)=" : "f.txt ^key([0-9]*7)=(.*) \\2:\\1", c.settings, dialogs);
    const Boxes boxes = TakeBoxes();
    EXPECT_EQ(ReadFile("f.txt"), after);
    EXPECT_EQ(boxes.prompts, prompts);
    EXPECT_TRUE(boxes.warnings.empty());
}

Answer Alternately(int rank)
{
    return rank % 2 == 0 ? YES : NO;
}

Answer ThirdOnly(int rank)
{
    return rank == 2 ? YES : NO;
}

// An answer function goes with CONFIRM and null with OFF; any other pairing makes the expected
// questions wrong. The expected result moves on after a No, which suits Replace and the "All"
// forms, but plain DELETE stops there, so a DELETE row with a refusal would not fit the loop
// above.
const BigCase BIG_CASES[] = {
    {"ReplaceAllChangesEveryMatchFromItsOwnGroups", REPLACE_ALL, false, false, OFF, nullptr},
    {"ReplaceAllAsksInFileOrder", REPLACE_ALL, false, false, CONFIRM, Alternately},
    {"ReplaceStopsAtTheFirstAcceptedMatch", REPLACE, false, true, CONFIRM, ThirdOnly},
    {"DeleteAllRemovesEveryMatch", DELETE_ALL, true, false, OFF, nullptr},
    {"DeleteAllAsksInFileOrder", DELETE_ALL, true, false, CONFIRM, Alternately},
};

INSTANTIATE_TEST_SUITE_P(Commands, BigFiles, ::testing::ValuesIn(BIG_CASES),
                         [](const ::testing::TestParamInfo<BigCase>& info) { return std::string(info.param.name); });

} // namespace
