// Bangs in the double-byte code pages of Japanese, Chinese and Korean
// shells (932, 936, 949, 950), where the second byte of a character may be
// "@", "\", "[", "^", "|" or a letter. The texts are typed as the shell
// hands them over, in the code page; each case runs on a file without a
// mark (in the code page), with the UTF-8 mark and in UTF-16. The fixtures
// are written here in UTF-8 and laid out with glibc's iconv, apart from
// the module's own conversions.
#include "commands/commands.h"
#include "platform/code_page.h"
#include "platform/win32.h"
#include "tests/commands/commands_test_support.h"

#include <iconv.h>

#include <ostream>
#include <stdexcept>
#include <tuple>

namespace {

constexpr EditSettings OFF{};
constexpr EditSettings CONFIRM{true, false, false};
constexpr EditSettings LITERAL{false, false, true};

std::string Converted(const std::string& text, const char* from, const char* to)
{
    const iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        throw std::runtime_error(std::string("no conversion to ") + to);
    }
    std::string out(text.size() * 4 + 4, '\0');
    char* in = const_cast<char*>(text.data());
    std::size_t inLeft = text.size();
    char* put = &out[0];
    std::size_t outLeft = out.size();
    const std::size_t done = iconv(cd, &in, &inLeft, &put, &outLeft);
    iconv_close(cd);
    if (done == static_cast<std::size_t>(-1)) {
        throw std::runtime_error("a fixture does not convert to " + std::string(to));
    }
    out.resize(out.size() - outLeft);
    return out;
}

std::string CodePageName(unsigned codePage)
{
    return "CP" + std::to_string(codePage);
}

// A text in the code page, from its UTF-8 spelling.
std::string InCodePage(const std::string& utf8, unsigned codePage)
{
    return Converted(utf8, "UTF-8", CodePageName(codePage).c_str());
}

enum class FileForm { NoMark, Utf8Mark, Utf16 };

// A file's bytes in the form, from its text's UTF-8 spelling.
std::string FileBytes(const std::string& utf8, FileForm form, unsigned codePage)
{
    switch (form) {
    case FileForm::NoMark: return InCodePage(utf8, codePage);
    case FileForm::Utf8Mark: return "\xEF\xBB\xBF" + utf8;
    case FileForm::Utf16: return "\xFF\xFE" + Converted(utf8, "UTF-8", "UTF-16LE");
    }
    return std::string();
}

const char* FormName(FileForm form)
{
    switch (form) {
    case FileForm::NoMark: return "NoMark";
    case FileForm::Utf8Mark: return "Utf8Mark";
    case FileForm::Utf16: return "Utf16";
    }
    return "";
}

// Every text in UTF-8: the arguments, the file before and after, and the
// boxes, all typed and shown in the code page.
struct CodePageCase {
    const char* name;
    unsigned codePage;
    Command command;
    const char* args;
    EditSettings settings;
    std::vector<Answer> answers;
    const char* before;
    const char* after;
    std::vector<std::string> prompts;
    std::vector<std::string> warnings;
};

std::ostream& operator<<(std::ostream& out, const CodePageCase& c)
{
    return out << c.name;
}

std::string NotFound(const std::string& search, const char* closing)
{
    return "The given Search String\n\n" + search + "\n\nwasn't found in the file\n\nf.txt" + closing;
}

const char* const JAPANESE = "表示=はい\r\n幅=10\r\nポート 80\r\nテーマ=和風\r\n";
const char* const CHINESE = "设置=是\r\n宽度=10\r\n时间=12:00\r\n";
const char* const TRADITIONAL = "顯示=是\r\n寬度=10\r\n許可=否\r\n";
const char* const KOREAN = "설정=예\r\n너비=10\r\n시간=12:00\r\n";

const CodePageCase CASES[] = {
    // ソ 83 5C: its second byte is no backslash before the closing "@".
    {"AppendTakesATrailBackslashAsHalfOfACharacter", 932, APPEND, "f.txt @設定 ソ@", OFF, {}, "a\r\n",
     "a\r\n設定 ソ\r\n", {}, {}},
    // The ideographic space 81 40: its second byte does not close the quote.
    {"AppendKeepsTheIdeographicSpaceInAQuote", 932, APPEND, "f.txt @全角　空白@", OFF, {}, "a\r\n",
     "a\r\n全角　空白\r\n", {}, {}},
    // 能 94 5C: its second byte and the "=" after it are no escape pair.
    {"AppendTakesNoEscapeFromASecondByte", 932, APPEND, "f.txt 機能=オン", OFF, {}, "a\r\n", "a\r\n機能=オン\r\n", {},
     {}},
    {"AppendStillReadsTheEscapes", 932, APPEND, "f.txt 表\\=ソ\\#", OFF, {}, "", "表\"ソ$\r\n", {}, {}},
    // ー 81 5B: its second byte opens no set.
    {"ReplaceFindsALongVowelMark", 932, REPLACE, "f.txt ポート @ポート 8080@", OFF, {}, JAPANESE,
     "表示=はい\r\n幅=10\r\nポート 8080\r\nテーマ=和風\r\n", {}, {}},
    {"InsertAfterTakesALongVowelMarkAsItself", 932, INSERT_AFTER, "f.txt テーマ 追加", OFF, {}, JAPANESE,
     "表示=はい\r\n幅=10\r\nポート 80\r\nテーマ=和風\r\n追加\r\n", {}, {}},
    // 表 95 5C before the closing "@".
    {"InsertAfterEndsAQuoteAfterATrailBackslash", 932, INSERT_AFTER, "f.txt ^幅 @予定表@", OFF, {}, JAPANESE,
     "表示=はい\r\n幅=10\r\n予定表\r\nポート 80\r\nテーマ=和風\r\n", {}, {}},
    {"ReplaceAllWithGroupsAndTheMatch", 932, REPLACE_ALL, "f.txt ^(..)=(.*)_ @\\2は\\1、&@", OFF, {},
     "表示=はい\r\n時計=オフ\r\n幅 10\r\n", "はいは表示、表示=はい\r\nオフは時計、時計=オフ\r\n幅 10\r\n", {}, {}},
    {"ASetHoldsDoubleByteCharacters", 932, REPLACE, "f.txt ^[幅高]=.*_ 幅=20", OFF, {}, JAPANESE,
     "表示=はい\r\n幅=20\r\nポート 80\r\nテーマ=和風\r\n", {}, {}},
    {"ADotIsAHalfWidthKatakana", 932, REPLACE, "f.txt ^ｶ.=(.*) @ｶﾅ=\\1!@", OFF, {}, "ｶﾅ=ｱｲ\r\n", "ｶﾅ=ｱｲ!\r\n", {},
     {}},
    // 日本 is 93 FA 96 7B: the bytes FA 96 in between are 坙.
    {"ASearchBeginsAtNoSecondByte", 932, DELETE, "f.txt 坙", OFF, {}, "日本語=はい\r\n", "日本語=はい\r\n", {}, {}},
    {"ASearchEndsAtNoFirstByte", 932, REPLACE, "f.txt ^日.語 x", OFF, {}, "日本語=はい\r\n", "x\r\n", {}, {}},
    {"DeleteAllLeavesTheOtherLinesByteForByte", 932, DELETE_ALL, "f.txt =はい_", OFF, {}, JAPANESE,
     "幅=10\r\nポート 80\r\nテーマ=和風\r\n", {}, {}},
    {"DeleteAsksWithTheLineAsTyped", 932, DELETE, "f.txt ソ", CONFIRM, {Answer::YES}, "ソース=1\r\nb\r\n", "b\r\n",
     {"Do you really want to delete\n\nソース=1\n\n in the file\n\nf.txt"}, {}},
    {"NoEscapeModeEscapesWholeCharacters", 932, REPLACE, "f.txt [ソ] x", LITERAL, {}, "ソ\r\n[ソ]\r\n",
     "ソ\r\nx\r\n", {}, {}},
    {"NoEscapeModeTakesATrailBracketAsItself", 932, REPLACE, "f.txt ー=| x", LITERAL, {}, "ー=|\r\n", "x\r\n", {},
     {}},
    {"SaveVariableWritesTheValueAsTyped", 932, SAVE_VARIABLE, "f.txt 表示 ソース\\=表", OFF, {}, JAPANESE,
     "表示 \"ソース\"表\"\r\n幅=10\r\nポート 80\r\nテーマ=和風\r\n", {}, {}},
    {"SaveVariableFindsANameInAnyLetterCase", 932, SAVE_VARIABLE, "f.txt テーマColor 青", OFF, {},
     "テーマcolor 赤\r\n", "テーマColor \"青\"\r\n", {}, {}},
    {"NotFoundShowsTheSearchAsTyped", 932, REPLACE, "f.txt 予定表 x", OFF, {}, JAPANESE, JAPANESE, {},
     {NotFound("予定表", "\n\nReplace canceled!")}},
    {"ATemplateTakesNoGroupFromASecondByte", 932, REPLACE, "f.txt ^幅 @幅=表1&@", OFF, {}, "幅=10\r\n",
     "幅=表1幅\r\n", {}, {}},
    {"AFileNameInTheCodePage", 932, APPEND, "@ソース　表.txt@ x", OFF, {}, "", "x\r\n", {}, {}},

    {"ChineseTrailBackslashBeforeTheClosingQuote", 936, APPEND, "f.txt @乗客 乗@", OFF, {}, "a\r\n",
     "a\r\n乗客 乗\r\n", {}, {}},
    {"ChineseTrailBracketOpensNoSet", 936, REPLACE, "f.txt 乕=(.*) @乕=\\1!@", OFF, {}, "乕=1\r\n", "乕=1!\r\n",
     {}, {}},
    // 设置 is C9 E8 D6 C3: the bytes E8 D6 in between are 柚.
    {"ChineseSearchBeginsAtNoSecondByte", 936, DELETE_ALL, "f.txt 柚", OFF, {}, CHINESE, CHINESE, {}, {}},
    {"ChineseSaveVariable", 936, SAVE_VARIABLE, "f.txt 时间 亅乗", OFF, {}, CHINESE,
     "设置=是\r\n宽度=10\r\n时间 \"亅乗\"\r\n", {}, {}},

    // 許 and 功 end in 5C; 兞 has the second byte 5B.
    {"TraditionalTrailBackslash", 950, INSERT_BEFORE, "f.txt ^許可 @許可功@", OFF, {}, TRADITIONAL,
     "顯示=是\r\n寬度=10\r\n許可功\r\n許可=否\r\n", {}, {}},
    {"TraditionalReplaceWithGroups", 950, REPLACE, "f.txt ^(寬度)=(.*) @\\1=兞\\2@", OFF, {}, TRADITIONAL,
     "顯示=是\r\n寬度=兞10\r\n許可=否\r\n", {}, {}},
    // 顯示 is C5 E3 A5 DC: the bytes E3 A5 in between are 膆.
    {"TraditionalSearchBeginsAtNoSecondByte", 950, DELETE, "f.txt 膆", OFF, {}, TRADITIONAL, TRADITIONAL, {}, {}},

    // 갂 81 41: a second byte that is a letter has no other case in a name.
    {"KoreanNameMatchesItsOwnSecondByteOnly", 949, SAVE_VARIABLE, "f.txt 갂 예", OFF, {}, "갵 x\r\n갂 아니오\r\n",
     "갵 x\r\n갂 \"예\"\r\n", {}, {}},
    {"KoreanDotIsOneSyllable", 949, REPLACE_ALL, "f.txt ^(.)(.)=(.*) @\\2\\1=\\3@", OFF, {}, KOREAN,
     "정설=예\r\n비너=10\r\n간시=12:00\r\n", {}, {}},
    // 설정 is BC B3 C1 A4: the bytes B3 C1 in between are 냇.
    {"KoreanSearchBeginsAtNoSecondByte", 949, DELETE, "f.txt 냇", OFF, {}, KOREAN, KOREAN, {}, {}},
};

class CodePageFiles : public CommandTest, public ::testing::WithParamInterface<std::tuple<CodePageCase, FileForm>> {
protected:
    void TearDown() override
    {
        SetAnsiCodePage(CP_UTF8);
        CommandTest::TearDown();
    }
};

TEST_P(CodePageFiles, GetExactlyTheTypedText)
{
    const CodePageCase& c = std::get<0>(GetParam());
    const FileForm form = std::get<1>(GetParam());
    const unsigned cp = c.codePage;
    SetAnsiCodePage(cp);
    const std::string args = c.args;
    const std::string name = args[0] == '@' ? args.substr(1, args.find('@', 1) - 1) : args.substr(0, args.find(' '));
    const std::string fileName = InCodePage(name, cp);
    WriteFile(fileName, FileBytes(c.before, form, cp));
    Prepare(c.settings, c.answers);
    c.command(InCodePage(c.args, cp).c_str(), settings, dialogs);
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
    EXPECT_EQ(Entries(), std::vector<std::string>{fileName});
}

INSTANTIATE_TEST_SUITE_P(Bangs, CodePageFiles,
                         ::testing::Combine(::testing::ValuesIn(CASES),
                                            ::testing::Values(FileForm::NoMark, FileForm::Utf8Mark, FileForm::Utf16)),
                         [](const ::testing::TestParamInfo<std::tuple<CodePageCase, FileForm>>& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    FormName(std::get<1>(info.param));
                         });

// Texts that are not valid in the code page: a first byte without its
// second. The file is left as it was, and the warning names it.
struct LoneLeadCase {
    const char* name;
    Command command;
    std::string args;
    std::string warning;
};

std::ostream& operator<<(std::ostream& out, const LoneLeadCase& c)
{
    return out << c.name;
}

const std::string LONE_LEAD_REASON =
    "The bang's text is not valid in the code page 932: a byte that begins a character lacks the byte that "
    "completes it.";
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
                                            ::testing::Values(FileForm::NoMark, FileForm::Utf8Mark, FileForm::Utf16)),
                         [](const ::testing::TestParamInfo<std::tuple<LoneLeadCase, FileForm>>& info) {
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    FormName(std::get<1>(info.param));
                         });

// A file without a mark that holds a first byte without its second is no
// text of the code page: the edit is refused, and the file keeps its bytes.
TEST_F(CommandTest, AFileWithALoneFirstByteIsRefused)
{
    SetAnsiCodePage(932);
    const std::string before = "a=1\r\n\x83";
    WriteFile("f.txt", before);
    Prepare(OFF, {});
    REPLACE("f.txt a x", settings, dialogs);
    const Boxes boxes = TakeBoxes();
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
        WriteFile("f.txt", "K\xF6ln=1\r\nab=2\r\n");
        Prepare(OFF, {});
        REPLACE_ALL("f.txt ^(.)(.)(.)(.)=(.) @\\4\\3\\2\\1\\5@", settings, dialogs);
        EXPECT_EQ(TakeBoxes().warnings, std::vector<std::string>{});
        EXPECT_EQ(ReadFile("f.txt"), "nl\xF6K1\r\nab=2\r\n");
    }
    SetAnsiCodePage(CP_UTF8);
}

} // namespace
