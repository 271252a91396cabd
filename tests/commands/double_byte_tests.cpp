// Bangs in the double-byte code pages (tests/support/double_byte_cases.h),
// run in process, and the texts and files that are not valid in one.
#include "commands/commands.h"
#include "platform/code_page.h"
#include "platform/windows_api.h"
#include "tests/commands/commands_test_support.h"
#include "tests/support/double_byte_cases.h"

#include <ostream>
#include <stdexcept>
#include <tuple>

namespace {

using namespace double_byte;

// Runs the edit commands under a chosen ANSI code page and compares the resulting file bytes and
// dialog boxes with expected ones. Two parameterized suites pair a table of cases with each file
// form: one expects a correct edit, the other a refusal that leaves the file untouched. Two single
// tests add a file that is itself damaged and the single-byte code pages. The code page set by
// SetAnsiCodePage outlasts the call, so each test sets it before the command runs and UTF-8 is
// restored afterwards, by TearDown in the suites and by hand in the single tests.
constexpr EditSettings OFF{};

// Plain leaves the switch and gets OFF, as would a value outside the three enumerators.
EditSettings SettingsOf(Mode mode)
{
    switch (mode) {
    case Mode::Plain: break;
    case Mode::Confirm: return EditSettings{true, false, false};
    case Mode::Literal: return EditSettings{false, false, true};
    }
    return OFF;
}

// The name must match exactly, case included. An unknown bang throws, so a mistyped case fails its
// test instead of running some other command.
const Command& CommandOf(const std::string& bang)
{
    static const std::pair<const char*, const Command*> commands[] = {
        {"!GaldAppend", &APPEND},           {"!GaldReplace", &REPLACE},
        {"!GaldReplaceAll", &REPLACE_ALL},  {"!GaldDelete", &DELETE},
        {"!GaldDeleteAll", &DELETE_ALL},    {"!GaldInsertAfter", &INSERT_AFTER},
        {"!GaldInsertBefore", &INSERT_BEFORE}, {"!GaldSaveEvar", &SAVE_VARIABLE}};
    for (const auto& [name, command] : commands) {
        if (bang == name) {
            return *command;
        }
    }
    throw std::invalid_argument("no command " + bang);
}

class CodePageFiles : public CommandTest,
                      public ::testing::WithParamInterface<std::tuple<DoubleByteCase, FileForm>> {
protected:
    // Runs even when an assertion has failed, so a failing case can't pass its code page on to the
    // next test.
    void TearDown() override
    {
        SetAnsiCodePage(CP_UTF8);
        CommandTest::TearDown();
    }
};

TEST_P(CodePageFiles, GetExactlyTheTypedText)
{
    const DoubleByteCase& c = std::get<0>(GetParam());
    const FileForm form = std::get<1>(GetParam());
    const unsigned cp = c.codePage;
    SetAnsiCodePage(cp);
    // File name, contents, arguments and expected boxes all go through the same code page, so both
    // sides of every comparison are bytes of that page.
    const std::string fileName = InCodePage(c.FileName(), cp);
    WriteFile(fileName, FileBytes(c.before, form, cp));
    std::vector<Answer> answers;
    for (const bool yes : c.answers) {
        answers.push_back(yes ? Answer::YES : Answer::NO);
    }
    Prepare(SettingsOf(c.mode), answers);
    CommandOf(c.bang)(InCodePage(c.args, cp).c_str(), settings, dialogs);
    const Boxes boxes = TakeBoxes();
    EXPECT_EQ(ReadFile(fileName), FileBytes(c.after, form, cp));
    std::vector<std::string> prompts;
    for (const std::string& prompt : c.prompts) {
        prompts.push_back(InCodePage(prompt, cp));
    }
    std::vector<std::string> warnings;
    for (const std::string& warning : c.warnings) {
        warnings.push_back(InCodePage(warning, cp));
    }
    EXPECT_EQ(boxes.prompts, prompts);
    EXPECT_EQ(boxes.warnings, warnings);
    // The edited file must be the only entry: a leftover temporary file or a second file under a
    // misread name would show here.
    EXPECT_EQ(Entries(), std::vector<std::string>{fileName});
}

INSTANTIATE_TEST_SUITE_P(Bangs, CodePageFiles,
                         ::testing::Combine(::testing::ValuesIn(DOUBLE_BYTE_CASES), ::testing::ValuesIn(FILE_FORMS)),
                         [](const ::testing::TestParamInfo<std::tuple<DoubleByteCase, FileForm>>& info) {
                             // The form is part of the name because each case runs once per form,
                             // and GoogleTest needs unique test names.
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    FormName(std::get<1>(info.param));
                         });

// Texts that are not valid in the code page: a first byte without its
// second. The file is left as it was, and the warning names it.
struct LoneLeadCase {
    const char* name;
    Command command;
    // Already bytes of code page 932, passed on without InCodePage.
    std::string args;
    std::string warning;
};

// Lets GoogleTest print a failing parameter by its name.
std::ostream& operator<<(std::ostream& out, const LoneLeadCase& c)
{
    return out << c.name;
}

const std::string LONE_LEAD_REASON =
    "The bang's text is not valid in the code page 932: a byte that begins a character lacks the byte that "
    "completes it.";
// Built from LONE_LEAD_REASON, which must stay defined above it: constants in one source file are
// initialized in order of definition.
const std::string NOT_EDITED = "The file\n\nf.txt\n\ncouldn't be edited:\n\n" + LONE_LEAD_REASON +
                               "\n\nThe file was left as it was.";

class LoneLeadBytes : public CommandTest, public ::testing::WithParamInterface<std::tuple<LoneLeadCase, FileForm>> {
protected:
    void TearDown() override
    {
        SetAnsiCodePage(CP_UTF8);
        CommandTest::TearDown();
    }
};

// In 932, "@" (0x40) is a valid second byte, so "\x83@" would be a whole character. Hence
// ReplaceTemplate has no closing "@", and SaveVariableValue puts a space (0x20, no valid second
// byte) before its own. Append has its own warning text, the others share NOT_EDITED.
const LoneLeadCase LONE_LEAD_CASES[] = {
    {"Append", APPEND, "f.txt ab\x83",
     "The line couldn't be added to the file\n\nf.txt\n\n" + LONE_LEAD_REASON + "\n\nThe file was left as it was."},
    {"ReplaceSearch", REPLACE, "f.txt a\x83 x", NOT_EDITED},
    {"ReplaceTemplate", REPLACE, "f.txt a @x\x83", NOT_EDITED},
    {"InsertLine", INSERT_AFTER, "f.txt a \x83", NOT_EDITED},
    {"DeleteSearch", DELETE, "f.txt \x83", NOT_EDITED},
    {"SaveVariableValue", SAVE_VARIABLE, "f.txt a @\x83\x20@", NOT_EDITED},
};

TEST_P(LoneLeadBytes, AreRefusedWithAWarningThatNamesTheFile)
{
    const LoneLeadCase& c = std::get<0>(GetParam());
    const FileForm form = std::get<1>(GetParam());
    SetAnsiCodePage(932);
    // Plain ASCII, valid in every form, so the refusal can only come from the bang's text.
    const std::string before = FileBytes("a=1\r\n", form, 932);
    WriteFile("f.txt", before);
    Prepare(OFF, {});
    c.command(c.args.c_str(), settings, dialogs);
    const Boxes boxes = TakeBoxes();
    EXPECT_EQ(ReadFile("f.txt"), before);
    EXPECT_EQ(boxes.prompts, std::vector<std::string>{});
    EXPECT_EQ(boxes.warnings, std::vector<std::string>{c.warning});
}

INSTANTIATE_TEST_SUITE_P(Bangs, LoneLeadBytes,
                         ::testing::Combine(::testing::ValuesIn(LONE_LEAD_CASES),
                                            ::testing::ValuesIn(FILE_FORMS)),
                         [](const ::testing::TestParamInfo<std::tuple<LoneLeadCase, FileForm>>& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    FormName(std::get<1>(info.param));
                         });

// A file without a mark that holds a first byte without its second is no
// text of the code page: the edit is refused, and the file keeps its bytes.
TEST_F(CommandTest, AFileWithALoneFirstByteIsRefused)
{
    SetAnsiCodePage(932);
    // The first line matches the search "a", yet the stray byte after it must stop the whole edit.
    const std::string before = "a=1\r\n\x83";
    WriteFile("f.txt", before);
    Prepare(OFF, {});
    REPLACE("f.txt a x", settings, dialogs);
    const Boxes boxes = TakeBoxes();
    // CommandTest alone is the fixture here, so the reset of the suites' TearDown doesn't apply.
    SetAnsiCodePage(CP_UTF8);
    EXPECT_EQ(ReadFile("f.txt"), before);
    EXPECT_EQ(boxes.warnings,
              std::vector<std::string>{"The file\n\nf.txt\n\ncouldn't be edited:\n\nThe file holds bytes that are no "
                                       "characters of the code page 932 (such as the first byte of a character "
                                       "without its second).\n\nThe file was left as it was."});
}

// In a code page of one byte a character, the bytes are read as ever: a
// byte is a character, "." one byte.
TEST_F(CommandTest, ASingleByteCodePageReadsBytes)
{
    for (const unsigned cp : {1252u, 1251u}) {
        SCOPED_TRACE(cp);
        SetAnsiCodePage(cp);
        // Written anew on each pass, since the pass before has changed it.
        WriteFile("f.txt", "K\xF6ln=1\r\nab=2\r\n");
        Prepare(OFF, {});
        // Four single characters must stand before "=": K, \xF6, l, n and the value 1 become
        // "nl\xF6K1". "ab=2" has only two, so it stays.
        REPLACE_ALL("f.txt ^(.)(.)(.)(.)=(.) @\\4\\3\\2\\1\\5@", settings, dialogs);
        EXPECT_EQ(TakeBoxes().warnings, std::vector<std::string>{});
        EXPECT_EQ(ReadFile("f.txt"), "nl\xF6K1\r\nab=2\r\n");
    }
    SetAnsiCodePage(CP_UTF8);
}

} // namespace
