// Files that declare their encoding, through the stand-in shell and, under
// wine, through each Windows DLL: the bangs on UTF-16 files of both byte
// orders and on UTF-8 files with a mark, the files refused as they are,
// Append onto a last line without a line end, and the reason lines.
//
// The texts go to galdric on its command line as UTF-8, which wine hands
// the program in its ANSI code page, Windows-1252 in the C.UTF-8 locale the
// runs are given; the boxes come back in that code page. Natively the
// program takes and shows UTF-8.
#include "tests/e2e/e2e.h"
#include "tests/support/utf16_bytes.h"

#include <sys/stat.h>
#include <tuple>

namespace {

using namespace std::string_literals;

// closing brings its own blank line, so a reason slips in as a paragraph between the file name and
// it.
std::string NotFound(const std::string& search, const char* closing, const std::string& reason = "")
{
    return "The given Search String\n\n" + search + "\n\nwasn't found in the file\n\nf.txt" +
           (reason.empty() ? "" : "\n\n" + reason) + closing;
}

std::string NotEdited(const std::string& reason)
{
    return "The file\n\nf.txt\n\ncouldn't be edited:\n\n" + reason + "\n\nThe file was left as it was.";
}

std::vector<std::string> Texts(const std::vector<Box>& boxes)
{
    std::vector<std::string> texts;
    for (const Box& box : boxes) {
        texts.push_back(box.text);
    }
    return texts;
}

RunOptions InUtf8Locale()
{
    RunOptions options;
    // LC_ALL overrides LANG and the other LC_ variables, so the locale the tests are started in
    // does not decide the result.
    options.environment = {{"LANG", "C.UTF-8"}, {"LC_ALL", "C.UTF-8"}};
    return options;
}

class EncodingsTest : public GaldricTest {
protected:
    // A UTF-8 text as the program's boxes show it: under wine in
    // Windows-1252, which agrees with Latin-1 on the letters used here.
    static std::string Shown(const std::string& utf8)
    {
        if (!UnderWine()) {
            return utf8;
        }
        std::string shown;
        for (std::size_t i = 0; i < utf8.size(); ++i) {
            const auto c = static_cast<unsigned char>(utf8[i]);
            // The lead byte 0xC3 covers U+00C0 to U+00FF, whose low six bits sit in the next byte:
            // ü is C3 BC, 0xBC & 0x3F is 0x3C, and with 0xC0 that makes 0xFC. Other bytes are
            // copied as they are, so expected texts should keep to ASCII and these letters.
            if (c == 0xC3 && i + 1 < utf8.size()) {
                shown += static_cast<char>(0xC0 | (static_cast<unsigned char>(utf8[++i]) & 0x3F));
            } else {
                shown += static_cast<char>(c);
            }
        }
        return shown;
    }

    static std::vector<std::string> Shown(const std::vector<std::string>& utf8)
    {
        std::vector<std::string> shown;
        for (const std::string& text : utf8) {
            shown.push_back(Shown(text));
        }
        return shown;
    }
};

// The lines end in three ways, CRLF, LF and nothing, so a case shows both that untouched lines
// keep their ends and that a written line gets CRLF: replacing the City line turns its LF into
// CRLF, while Width=10 stays without an end.
const std::u16string THEME = u"Theme=Dark\r\nCity=Köln\nWidth=10";

struct Utf16Case {
    // Becomes part of the test's name, so it must be unique in its table and hold only letters,
    // digits and underscores.
    const char* name;
    // galdric's options and bang, the bang's arguments last.
    std::vector<std::string> run;
    // Text without a byte order; the test body encodes before and after alike for the order under
    // test.
    std::u16string before;
    std::u16string after;
    // Box texts as UTF-8; each is compared as the program shows it.
    std::vector<std::string> boxes;
};

void PrintTo(const Utf16Case& c, std::ostream* out)
{
    *out << c.name;
}

// The program itself splits the string after the bang into file, search and text; @ marks enclose
// a text. A matching line is replaced whole: searching Köln with the text City=München turns
// City=Köln into City=München. DeleteAll with [0-9] drops just Width=10, the one line with a
// digit. Empty box lists are checked too: a delete without a match shows nothing, while a replace
// or insertion without one warns. SaveEvar's warning shows the search built from the name, with
// each letter of Town in both cases.
const Utf16Case UTF16_CASES[] = {
    {"Replace", {"!GaldReplace", "f.txt ^City @City=München@"}, THEME, u"Theme=Dark\r\nCity=München\r\nWidth=10", {}},
    {"ReplaceWithoutAMatch", {"!GaldReplace", "f.txt ^Town x"}, THEME, THEME,
     {NotFound("^Town", "\n\nReplace canceled!")}},
    {"ReplaceAll", {"!GaldReplaceAll", "f.txt ^([A-Za-z]+)=(.*) @\\1: \\2@"}, THEME,
     u"Theme: Dark\r\nCity: Köln\r\nWidth: 10\r\n", {}},
    {"ReplaceAllWithoutAMatch", {"!GaldReplaceAll", "f.txt ü x"}, THEME, THEME,
     {NotFound("ü", "\n\nReplace canceled!")}},
    {"ReplaceAsked", {"--set", "GaldricConfirmation", "--answer", "yes", "!GaldReplace", "f.txt Köln City=München"},
     THEME, u"Theme=Dark\r\nCity=München\r\nWidth=10",
     {"Do you want to replace\n\nCity=Köln\nwith\nCity=München\n\n in the file\n\nf.txt"}},
    {"Delete", {"!GaldDelete", "f.txt ^City"}, THEME, u"Theme=Dark\r\nWidth=10", {}},
    {"DeleteWithoutAMatch", {"!GaldDelete", "f.txt ^Town"}, THEME, THEME, {}},
    {"DeleteAll", {"!GaldDeleteAll", "f.txt [0-9]"}, THEME, u"Theme=Dark\r\nCity=Köln\n", {}},
    {"DeleteAllWithoutAMatch", {"!GaldDeleteAll", "f.txt ß"}, THEME, THEME, {}},
    {"DeleteAskedAndAnsweredNo", {"--set", "GaldricConfirmation", "--answer", "no", "!GaldDelete", "f.txt ö"}, THEME,
     THEME, {"Do you really want to delete\n\nCity=Köln\n\n in the file\n\nf.txt"}},
    {"InsertAfter", {"!GaldInsertAfter", "f.txt Köln @Land=Bayern@"}, THEME,
     u"Theme=Dark\r\nCity=Köln\nLand=Bayern\r\nWidth=10", {}},
    {"InsertAfterTheLastLine", {"!GaldInsertAfter", "f.txt ^Width Größe=2"}, THEME,
     u"Theme=Dark\r\nCity=Köln\nWidth=10\r\nGröße=2\r\n", {}},
    {"InsertAfterWithoutAMatch", {"!GaldInsertAfter", "f.txt ^Town x"}, THEME, THEME,
     {NotFound("^Town", "\n\nInsertion canceled!")}},
    {"InsertBefore", {"!GaldInsertBefore", "f.txt ^Theme Straße=Süd"}, THEME,
     u"Straße=Süd\r\nTheme=Dark\r\nCity=Köln\nWidth=10", {}},
    {"InsertBeforeAsked",
     {"--set", "GaldricDebug", "--answer", "yes", "!GaldInsertBefore", "f.txt ö Straße=Süd"}, THEME,
     u"Theme=Dark\r\nStraße=Süd\r\nCity=Köln\nWidth=10",
     {"Do you want to insert\n\nStraße=Süd\nbefore\nCity=Köln\n\n in the file\n\nf.txt\n\nSearch String "
      "was:\nö\n\nInsert String was:\nStraße=Süd"}},
    {"InsertBeforeWithoutAMatch", {"!GaldInsertBefore", "f.txt ^Town x"}, THEME, THEME,
     {NotFound("^Town", "\n\nInsertion canceled!")}},
    {"SaveEvar", {"!GaldSaveEvar", "f.txt City München"}, THEME, u"Theme=Dark\r\nCity \"München\"\r\nWidth=10", {}},
    {"SaveEvarFromTheShell", {"--set", "City=Zürich", "!GaldSaveEvar", "f.txt City"}, THEME,
     u"Theme=Dark\r\nCity \"Zürich\"\r\nWidth=10", {}},
    {"SaveEvarWithoutAMatch", {"!GaldSaveEvar", "f.txt Town X"}, THEME, THEME,
     {NotFound("[\t\t]*([tT][oO][wW][nN]).*", "\n\nReplace canceled!")}},
    {"Append", {"!GaldAppend", "f.txt Größe=2"}, THEME, u"Theme=Dark\r\nCity=Köln\nWidth=10\r\nGröße=2\r\n", {}},
    {"AppendToItsMarkAlone", {"!GaldAppend", "f.txt ü"}, u"", u"ü\r\n", {}},
};

class Utf16Files : public EncodingsTest, public ::testing::WithParamInterface<std::tuple<Utf16Case, bool>> {};

// Compares whole files, so a line end changed by accident or a wrong byte order fails just as a
// wrong text does.
TEST_P(Utf16Files, AreEditedInTheirOwnEncoding)
{
    const Utf16Case& c = std::get<0>(GetParam());
    const bool bigEndian = std::get<1>(GetParam());
    WriteFile("f.txt", Utf16(c.before, bigEndian));
    const GaldricRun run = Run(c.run, InUtf8Locale());
    EXPECT_EQ(ReadFile("f.txt"), Utf16(c.after, bigEndian));
    EXPECT_EQ(Texts(run.boxes), Shown(c.boxes)) << run.err;
    EXPECT_EQ(Entries(), std::vector<std::string>{"f.txt"});
}

INSTANTIATE_TEST_SUITE_P(Bangs, Utf16Files, ::testing::Combine(::testing::ValuesIn(UTF16_CASES), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<Utf16Case, bool>>& info) {
                             // Names within a suite must differ, so the suffix keeps the two runs
                             // of one case apart: Replace gives Replace_LittleEndian and
                             // Replace_BigEndian.
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "_BigEndian" : "_LittleEndian");
                         });

// The toggle reaches a UTF-16 file's search as for any other: a literal
// text with a full stop matches only itself. A script holds the shell's
// texts in its code page.
TEST_F(EncodingsTest, NoEscapeModeOnAUtf16File)
{
    WriteFile("f.txt", Utf16(u"City=Köln\r\nTown=Köln.\r\n", false));
    // The toggle stands first because it must be in force when the next bang searches. Only the
    // second line has a full stop after Köln, so that line as a whole becomes x.
    WriteFile("bangs.txt", Shown("!GaldToggleNoEscape\n!GaldReplace f.txt =Köln. x\n"));
    const GaldricRun run = Run({"--script", "bangs.txt"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(ReadFile("f.txt"), Utf16(u"City=Köln\r\nx\r\n", false));
}

struct BytesCase {
    const char* name;
    std::vector<std::string> run;
    // Raw bytes, because some cases need malformed files. Literals with zero bytes carry the s
    // suffix; as plain C strings they would end at the first zero.
    std::string before;
    std::string after;
    std::vector<std::string> boxes;
};

void PrintTo(const BytesCase& c, std::ostream* out)
{
    *out << c.name;
}

// These constants must stay above the table: objects in one source file are initialised from top
// to bottom, and the table is built from them.
const std::string MARK = "\xEF\xBB\xBF";
// The setting stands right behind the mark, so a search with ^ finds it only if the program keeps
// the mark out of the first line.
const std::string SETTINGS = MARK + "ThemeWidth 640\nCity=Köln\r\n";
const std::string ODD = "The file is marked as UTF-16, but its length is an odd number of bytes.";

// Some literals are split after a hex escape, since a following a or b would be read as another
// hex digit. The two odd files are 5 bytes long. In the surrogate case the mark takes bytes 0 and
// 1, a takes 2 and 3, and 00 D8 at byte 4 is U+D800 with no partner after it. In the last case the
// dot matches one byte, so the group holds C3, the first half of ö, and the new line is not valid
// UTF-8; the refusal is the sole box, with no question before it.
const BytesCase BYTES_CASES[] = {
    {"Utf8SaveEvarOnTheFirstLine", {"!GaldSaveEvar", "f.txt ThemeWidth 800"}, SETTINGS,
     MARK + "ThemeWidth \"800\"\r\nCity=Köln\r\n", {}},
    {"Utf8SaveEvarOfANonAsciiValue", {"!GaldSaveEvar", "f.txt City München"}, SETTINGS,
     MARK + "ThemeWidth 640\nCity \"München\"\r\n", {}},
    {"Utf8ReplaceTheFirstLine", {"!GaldReplace", "f.txt ^ThemeWidth @ThemeWidth 1024@"}, SETTINGS,
     MARK + "ThemeWidth 1024\r\nCity=Köln\r\n", {}},
    {"Utf8DeleteTheFirstLine", {"!GaldDelete", "f.txt ^ThemeWidth"}, SETTINGS, MARK + "City=Köln\r\n", {}},
    {"Utf8InsertBeforeTheFirstLine", {"!GaldInsertBefore", "f.txt ^ThemeWidth @; top@"}, SETTINGS,
     MARK + "; top\r\nThemeWidth 640\nCity=Köln\r\n", {}},
    {"Utf8AskedWithTheLineAsText", {"--set", "GaldricConfirmation", "--answer", "no", "!GaldDelete", "f.txt ö"},
     SETTINGS, SETTINGS, {"Do you really want to delete\n\nCity=Köln\n\n in the file\n\nf.txt"}},
    {"Utf8AppendToItsMarkAlone", {"!GaldAppend", "f.txt Köln"}, MARK, MARK + "Köln\r\n", {}},
    {"Utf8AppendEndsTheLastLineFirst", {"!GaldAppend", "f.txt x"}, MARK + "a", MARK + "a\r\nx\r\n", {}},
    {"BytesAppendEndsTheLastLineFirst", {"!GaldAppend", "f.txt c"}, "a 1\r\nb 2", "a 1\r\nb 2\r\nc\r\n", {}},
    {"Utf16AppendEndsTheLastLineFirst", {"!GaldAppend", "f.txt c"}, Utf16(u"a 1\r\nb 2", true),
     Utf16(u"a 1\r\nb 2\r\nc\r\n", true), {}},
    {"Utf16OfOddLength", {"!GaldReplaceAll", "f.txt a b"}, "\xFF\xFE" "a\0\n"s, "\xFF\xFE" "a\0\n"s,
     {NotEdited(ODD)}},
    {"Utf16OfOddLengthAppendedTo", {"!GaldAppend", "f.txt a"}, "\xFE\xFF\0a\0"s, "\xFE\xFF\0a\0"s,
     {"The line couldn't be added to the file\n\nf.txt\n\n" + ODD + "\n\nThe file was left as it was."}},
    {"Utf16WithAnUnpairedSurrogate", {"!GaldDeleteAll", "f.txt"}, "\xFF\xFE" "a\0\x00\xD8" "b\0"s,
     "\xFF\xFE" "a\0\x00\xD8" "b\0"s,
     {NotEdited("The file is marked as UTF-16, but holds an unpaired surrogate at byte 4.")}},
    {"Utf16TemplateThatSplitsACharacter",
     {"--set", "GaldricConfirmation", "--answer", "yes", "!GaldReplace", "f.txt ^K(.) @\\1@"},
     Utf16(u"Köln\r\n", false), Utf16(u"Köln\r\n", false),
     {NotEdited("A line the command made is not valid UTF-8 (a character may be split), so it cannot be written "
                "to the file's UTF-16.")}},
};

class MarkedFiles : public EncodingsTest, public ::testing::WithParamInterface<BytesCase> {};

// A refused file has equal before and after, so the same comparison also shows that its content
// did not change.
TEST_P(MarkedFiles, KeepTheirMarkAndEveryByteNotAskedFor)
{
    const BytesCase& c = GetParam();
    WriteFile("f.txt", c.before);
    const GaldricRun run = Run(c.run, InUtf8Locale());
    EXPECT_EQ(ReadFile("f.txt"), c.after);
    EXPECT_EQ(Texts(run.boxes), Shown(c.boxes)) << run.err;
    EXPECT_EQ(Entries(), std::vector<std::string>{"f.txt"});
}

INSTANTIATE_TEST_SUITE_P(Files, MarkedFiles, ::testing::ValuesIn(BYTES_CASES),
                         [](const ::testing::TestParamInfo<BytesCase>& info) { return std::string(info.param.name); });

// The reason lines read the same natively and on Windows.
TEST_F(EncodingsTest, EveryWarningSaysWhy)
{
    // Gives the bangs a name that exists but is no regular file.
    ASSERT_EQ(mkdir("folder", 0755), 0);
    WriteFile("f.txt", "x\n");
    // Nine bangs but seven boxes: the delete in a missing file and the one with a broken pattern
    // stay quiet. The script goes on after each failure, so the boxes come in script order.
    WriteFile("bangs.txt",
              "!GaldReplace missing.txt a b\n"
              "!GaldInsertAfter folder a b\n"
              "!GaldSaveEvar missing.txt a 1\n"
              "!GaldReplace f.txt ( b\n"
              "!GaldInsertBefore f.txt [a b\n"
              "!GaldReplace f.txt a b\n"
              "!GaldDelete missing.txt a\n"
              "!GaldDeleteAll f.txt (\n"
              "!GaldAppend folder a\n");
    const GaldricRun run = Run({"--script", "bangs.txt"});
    EXPECT_EQ(run.status, 5) << run.err;
    const auto notFound = [](const std::string& search, const std::string& file, const char* closing,
                             const std::string& reason) {
        return "The given Search String\n\n" + search + "\n\nwasn't found in the file\n\n" + file +
               (reason.empty() ? "" : "\n\n" + reason) + closing;
    };
    // The sixth bang has a readable file and a valid pattern that just does not match, so its
    // warning alone gives no reason. SaveEvar with the name a shows the pattern built from it,
    // with [aA] for the letter.
    EXPECT_EQ(Texts(run.boxes),
              (std::vector<std::string>{
                  notFound("a", "missing.txt", "\n\nReplace canceled!", "The file does not exist."),
                  notFound("a", "folder", "\n\nInsertion canceled!", "It is not a regular file."),
                  notFound("[\t\t]*([aA]).*", "missing.txt", "\n\nReplace canceled!", "The file does not exist."),
                  notFound("(", "f.txt", "\n\nReplace canceled!", "The search text is not a valid pattern: unmatched ()"),
                  notFound("[a", "f.txt", "\n\nInsertion canceled!",
                           "The search text is not a valid pattern: unmatched []"),
                  notFound("a", "f.txt", "\n\nReplace canceled!", ""),
                  "The line couldn't be added to the file\n\nfolder\n\nIt is not a regular file.\n\nThe file was left "
                  "as it was.",
              }));
    EXPECT_EQ(Entries(), (std::vector<std::string>{"bangs.txt", "f.txt", "folder"}));
}

} // namespace
