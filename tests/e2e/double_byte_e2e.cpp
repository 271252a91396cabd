// The bangs of the double-byte code pages (tests/support/double_byte_cases.h)
// through galdric: natively with --code-page, the texts handed over in the
// code page; under wine through each Windows DLL, in the locale whose ANSI
// code page it is (ja_JP.UTF-8 for 932, zh_CN for 936, ko_KR for 949, zh_TW
// for 950; the locales scripts/setup.sh makes in GALDRIC_E2E_LOCPATH), the
// texts handed over in UTF-8 for wine to give the program in its code page,
// as the shell does. --code-page under wine confirms the code page, so a
// locale that is missing fails the run instead of trying another page.
#include "tests/e2e/e2e.h"
#include "tests/support/double_byte_cases.h"

#include <cstdlib>
#include <tuple>

namespace {

using namespace double_byte;

const char* LocaleOf(unsigned codePage)
{
    switch (codePage) {
    case 932: return "ja_JP.UTF-8";
    case 936: return "zh_CN.UTF-8";
    case 949: return "ko_KR.UTF-8";
    case 950: return "zh_TW.UTF-8";
    default: return "C.UTF-8";
    }
}

class DoubleByteTest : public GaldricTest {
protected:
    // Under wine: the locale of the code page.
    static RunOptions InLocale(unsigned codePage)
    {
        RunOptions options;
        if (UnderWine()) {
            const char* locales = std::getenv("GALDRIC_E2E_LOCPATH");
            options.environment = {{"LOCPATH", locales != nullptr ? locales : ""},
                                   {"LANG", LocaleOf(codePage)},
                                   {"LC_ALL", LocaleOf(codePage)}};
        }
        return options;
    }
};

class DoubleByteRuns : public DoubleByteTest,
                       public ::testing::WithParamInterface<std::tuple<DoubleByteCase, FileForm>> {
protected:
    // A text as galdric's command line takes it.
    static std::string Typed(const std::string& utf8, unsigned codePage)
    {
        return UnderWine() ? utf8 : InCodePage(utf8, codePage);
    }

};

TEST_P(DoubleByteRuns, GiveExactlyTheTypedText)
{
    const DoubleByteCase& c = std::get<0>(GetParam());
    const FileForm form = std::get<1>(GetParam());
    const unsigned cp = c.codePage;
    // A Windows name in the code page is a UTF-8 one on wine's side.
    const std::string fileName = UnderWine() ? c.FileName() : InCodePage(c.FileName(), cp);
    WriteFile(fileName, FileBytes(c.before, form, cp));
    std::vector<std::string> run = {"--code-page", std::to_string(cp)};
    if (c.mode == Mode::Confirm) {
        run.insert(run.end(), {"--set", "GaldricConfirmation"});
    } else if (c.mode == Mode::Literal) {
        run.insert(run.end(), {"--set", "GaldricNoEscape"});
    }
    for (const bool yes : c.answers) {
        run.insert(run.end(), {"--answer", yes ? "yes" : "no"});
    }
    run.insert(run.end(), {c.bang, Typed(c.args, cp)});
    const GaldricRun result = Run(run, InLocale(cp));
    EXPECT_EQ(result.err.find("galdric:"), std::string::npos) << result.err;
    EXPECT_EQ(ReadFile(fileName), FileBytes(c.after, form, cp));
    std::vector<std::string> boxes;
    for (const Box& box : result.boxes) {
        boxes.push_back(box.text);
    }
    std::vector<std::string> expected;
    for (const std::string& prompt : c.prompts) {
        expected.push_back(InCodePage(prompt, cp));
    }
    for (const std::string& warning : c.warnings) {
        expected.push_back(InCodePage(warning, cp));
    }
    EXPECT_EQ(boxes, expected);
    EXPECT_EQ(result.status, c.warnings.empty() ? 0 : 5);
}

INSTANTIATE_TEST_SUITE_P(Bangs, DoubleByteRuns,
                         ::testing::Combine(::testing::ValuesIn(DOUBLE_BYTE_CASES), ::testing::ValuesIn(FILE_FORMS)),
                         [](const ::testing::TestParamInfo<std::tuple<DoubleByteCase, FileForm>>& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    FormName(std::get<1>(info.param));
                         });

// A first byte without its second, in a script's bytes (a command line
// under wine is whole characters): refused, the warning names the file.
// And --explain reads a search text in characters.
using DoubleByteTools = DoubleByteTest;

TEST_F(DoubleByteTools, ALoneFirstByteIsRefused)
{
    WriteFile("f.txt", "a=1\r\n");
    WriteFile("bangs.txt", "!GaldReplace f.txt a @x\x83\n");
    const GaldricRun result = Run({"--code-page", "932", "--script", "bangs.txt"}, InLocale(932));
    EXPECT_EQ(ReadFile("f.txt"), "a=1\r\n");
    ASSERT_EQ(result.boxes.size(), 1u) << result.err;
    EXPECT_EQ(result.boxes[0].text,
              "The file\n\nf.txt\n\ncouldn't be edited:\n\nThe bang's text is not valid in the code page 932: a byte "
              "that begins a character lacks the byte that completes it.\n\nThe file was left as it was.");
}

// ー is 81 5B: read in bytes, a set that is never closed.
TEST_F(DoubleByteTools, ExplainCompilesASearchTextInCharacters)
{
    struct ExplainCase {
        unsigned codePage;
        bool compiles;
    };
    for (const ExplainCase& c : {ExplainCase{932, true}, ExplainCase{1252, false}}) {
        SCOPED_TRACE(c.codePage);
        if (UnderWine() && c.codePage != 932) {
            continue;
        }
        const std::string typed = UnderWine() ? "ポート" : InCodePage("ポート", 932);
        const GaldricRun result = Run(
            {"--code-page", std::to_string(c.codePage), "--explain", "--json", "!GaldReplace", "f.txt " + typed + " x"},
            InLocale(c.codePage));
        EXPECT_NE(result.out.find(c.compiles ? "\"compiles\": true" : "\"compiles\": false"), std::string::npos)
            << result.out << result.err;
    }
}

// check reads a theme of the code page in it: a search text with ー is a
// pattern there, and in bytes one with a set never closed.
TEST_F(DoubleByteTools, CheckReadsAThemeInItsCodePage)
{
    WriteFile("s.txt", "x\r\n");
    WriteFile("one.rc", "OnX !GaldReplace $F$ " + InCodePage("ポート", 932) + " x\r\n");
    for (const auto& [codePage, compiles] : {std::pair<unsigned, bool>{932, true}, {1252, false}}) {
        SCOPED_TRACE(codePage);
        if (UnderWine() && codePage != 932) {
            continue;
        }
        const GaldricRun run =
            Run({"--code-page", std::to_string(codePage), "check", "--set", "F=" + folder + "/s.txt", "one.rc"},
                InLocale(codePage));
        EXPECT_EQ(run.out.find("[pattern-error]") == std::string::npos, compiles) << run.out;
        EXPECT_EQ(run.status, compiles ? 0 : 1) << run.out << run.err;
    }
}

TEST_F(DoubleByteTools, ACodePageWithoutTablesIsAUsageError)
{
    const GaldricRun result = Run({"--code-page", "77777", "!GaldAppend", "f.txt x"});
    EXPECT_EQ(result.status, 2);
    EXPECT_FALSE(Exists("f.txt"));
}

} // namespace
