// Files that declare their encoding by a mark: every bang on UTF-16 files
// of both byte orders and on UTF-8 files with a mark, the files that are
// refused as they are, and Append onto a last line without a line end.
// The UTF-16 fixtures are written as char16_t literals and laid out in
// bytes here, apart from the module's own codec. The native build takes
// the shell's texts as UTF-8, as this source file is.
#include "commands/commands.h"
#include "commands/text_encoding.h"
#include "tests/commands/commands_test_support.h"
#include "tests/support/utf16_bytes.h"

#include <fstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ostream>
#include <tuple>

namespace {

using namespace std::string_literals;

constexpr EditSettings OFF{};
constexpr EditSettings CONFIRM{true, false, false};
// Debug mode stays off in all the cases here, so no expected question carries the search or
// replace strings.
constexpr EditSettings LITERAL{false, false, true};

// The closing words tell the commands apart: Replace and Save-variable end in "Replace canceled!",
// Insert in "Insertion canceled!".
std::string NotFound(const std::string& search, const char* closing)
{
    return "The given Search String\n\n" + search + "\n\nwasn't found in the file\n\nf.txt" + closing;
}

// The refusal of every command but Append, which words its own in NotAppended. Both end by
// promising that the file was left as it was, and the cases hold them to it by expecting the same
// bytes before and after.
std::string NotEdited(const std::string& reason)
{
    return "The file\n\nf.txt\n\ncouldn't be edited:\n\n" + reason + "\n\nThe file was left as it was.";
}

std::string NotAppended(const std::string& reason)
{
    return "The line couldn't be added to the file\n\nf.txt\n\n" + reason + "\n\nThe file was left as it was.";
}

// The mark is two bytes long, so counting it or not makes no difference to whether the length is
// odd.
const std::string ODD = "The file is marked as UTF-16, but its length is an odd number of bytes.";
// Expected when the new line itself is at fault rather than the file: a template that cuts a
// character in two, or an argument with bytes that are not UTF-8.
const std::string UNENCODABLE =
    "A line the command made is not valid UTF-8 (a character may be split), so it cannot be written to the file's "
    "UTF-16.";

// A line ending in CR LF, one in LF alone, a last one without a line end:
// each stays as it is unless a command changes it.
const std::u16string THEME = u"Theme=Dark\r\nCity=Köln\nWidth=10";

// The file's text before and after is given as characters without the mark, so one entry serves
// both byte orders and an empty text stands for a file of its mark alone. The arguments, prompts
// and warnings stay UTF-8, the form in which the command receives and shows them.
struct Utf16Case {
    const char* name;
    Command command;
    const char* args;
    EditSettings settings;
    std::vector<Answer> answers;
    std::u16string before;
    std::u16string after;
    std::vector<std::string> prompts;
    std::vector<std::string> warnings;
};

// Unlike files without a mark, these keep every untouched line byte for byte. Replacing the City
// line of THEME turns its LF into CR LF, but "Width=10" stays without a line end; replacing all
// lines gives that last one a CR LF too. Inserting after City keeps the LF of City and ends only
// the new line in CR LF, and inserting after "Width=10" must end that line first, or the two would
// run together. Without a match, before and after are equal.
const Utf16Case UTF16_CASES[] = {
    {"ReplaceWritesTheNewLineInTheFilesEncoding", REPLACE, "f.txt ^City @City=München@", OFF, {}, THEME,
     u"Theme=Dark\r\nCity=München\r\nWidth=10", {}, {}},
    {"ReplaceWithoutAMatchChangesNoByte", REPLACE, "f.txt ^Town x", OFF, {}, THEME, THEME, {},
     {NotFound("^Town", "\n\nReplace canceled!")}},
    {"ReplaceAllTakesWholeCharactersIntoGroups", REPLACE_ALL, "f.txt ^([A-Za-z]+)=(.*) @\\1: \\2@", OFF, {}, THEME,
     u"Theme: Dark\r\nCity: Köln\r\nWidth: 10\r\n", {}, {}},
    {"ReplaceAllWithoutAMatch", REPLACE_ALL, "f.txt ü x", OFF, {}, THEME, THEME, {},
     {NotFound("ü", "\n\nReplace canceled!")}},
    {"ReplaceAllRepeatsACharacterOutsideTheBasicPlane", REPLACE_ALL, "f.txt ^Icon=(.*) @Icon=\\1\\1@", OFF, {},
     u"Icon=\U0001F600\r\n", u"Icon=\U0001F600\U0001F600\r\n", {}, {}},
    {"ReplaceAsksWithTheLinesAsText", REPLACE, "f.txt Köln @City=München@", CONFIRM, {Answer::YES}, THEME,
     u"Theme=Dark\r\nCity=München\r\nWidth=10",
     {"Do you want to replace\n\nCity=Köln\nwith\nCity=München\n\n in the file\n\nf.txt"}, {}},
    {"ReplaceInNoEscapeModeMatchesTheTextItself", REPLACE, "f.txt =Köln. x", LITERAL, {}, u"City=Köln\r\nTown=Köln.\r\n",
     u"City=Köln\r\nx\r\n", {}, {}},
    {"DeleteDropsTheLineAndKeepsTheOthersAsTheyWere", DELETE, "f.txt ^City", OFF, {}, THEME,
     u"Theme=Dark\r\nWidth=10", {}, {}},
    {"DeleteWithoutAMatchChangesNoByte", DELETE, "f.txt ^Town", OFF, {}, THEME, THEME, {}, {}},
    {"DeleteAllDropsTheLastLineToo", DELETE_ALL, "f.txt [0-9]", OFF, {}, THEME, u"Theme=Dark\r\nCity=Köln\n", {},
     {}},
    {"DeleteAsksWithTheLineAsText", DELETE, "f.txt ö", CONFIRM, {Answer::NO}, THEME, THEME,
     {"Do you really want to delete\n\nCity=Köln\n\n in the file\n\nf.txt"}, {}},
    {"InsertAfterKeepsTheMatchingLinesOwnLineEnd", INSERT_AFTER, "f.txt Köln @Land=Bayern@", OFF, {}, THEME,
     u"Theme=Dark\r\nCity=Köln\nLand=Bayern\r\nWidth=10", {}, {}},
    {"InsertAfterALastLineWithoutLineEndEndsItFirst", INSERT_AFTER, "f.txt ^Width Größe=2", OFF, {}, THEME,
     u"Theme=Dark\r\nCity=Köln\nWidth=10\r\nGröße=2\r\n", {}, {}},
    {"InsertBeforeTheFirstLine", INSERT_BEFORE, "f.txt ^Theme Straße=Süd", OFF, {}, THEME,
     u"Straße=Süd\r\nTheme=Dark\r\nCity=Köln\nWidth=10", {}, {}},
    {"InsertWithoutAMatch", INSERT_BEFORE, "f.txt ^Town x", OFF, {}, THEME, THEME, {},
     {NotFound("^Town", "\n\nInsertion canceled!")}},
    {"SaveVariableWritesANonAsciiValue", SAVE_VARIABLE, "f.txt City München", OFF, {}, THEME,
     u"Theme=Dark\r\nCity \"München\"\r\nWidth=10", {}, {}},
    {"SaveVariableWithoutAMatch", SAVE_VARIABLE, "f.txt Town X", OFF, {}, THEME, THEME, {},
     {NotFound("[\t\t]*([tT][oO][wW][nN]).*", "\n\nReplace canceled!")}},
    {"AppendEndsTheLastLineFirst", APPEND, "f.txt Größe=2", OFF, {}, THEME,
     u"Theme=Dark\r\nCity=Köln\nWidth=10\r\nGröße=2\r\n", {}, {}},
    {"AppendAfterALineEnd", APPEND, "f.txt @a b@", OFF, {}, u"x\n", u"x\na b\r\n", {}, {}},
    {"AppendToAFileOfItsMarkAlone", APPEND, "f.txt ü", OFF, {}, u"", u"ü\r\n", {}, {}},
    {"AnEmptyFileStaysItsMark", DELETE_ALL, "f.txt", OFF, {}, u"", u"", {}, {}},
};

// The parameter pairs a case with a byte order, true for big-endian.
class Utf16Files : public CommandTest, public ::testing::WithParamInterface<std::tuple<Utf16Case, bool>> {};

TEST_P(Utf16Files, AreEditedInTheirOwnEncoding)
{
    const Utf16Case& c = std::get<0>(GetParam());
    const bool bigEndian = std::get<1>(GetParam());
    WriteFile("f.txt", Utf16(c.before, bigEndian));
    Prepare(c.settings, c.answers);
    c.command(c.args, settings, dialogs);
    const Boxes boxes = TakeBoxes();
    // The expected text is laid out in the same byte order as the input, so a command that wrote
    // the other order, or dropped the mark, fails even if the characters are right.
    EXPECT_EQ(ReadFile("f.txt"), Utf16(c.after, bigEndian));
    EXPECT_EQ(boxes.prompts, c.prompts);
    EXPECT_EQ(boxes.warnings, c.warnings);
    EXPECT_EQ(Entries(), std::vector<std::string>{"f.txt"});
}

// Combine runs every case once for each value of Bool, that is, in both byte orders.
INSTANTIATE_TEST_SUITE_P(Bangs, Utf16Files, ::testing::Combine(::testing::ValuesIn(UTF16_CASES), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<Utf16Case, bool>>& info) {
                             // The byte order is part of the name because both runs share the
                             // case's name, and test names within a suite must be unique.
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "_BigEndian" : "_LittleEndian");
                         });

// Files given as bytes: UTF-8 with its mark, files refused as they are,
// and Append onto files of each kind without a final line end.
struct BytesCase {
    const char* name;
    Command command;
    const char* args;
    EditSettings settings;
    // Contents with zero bytes are written with the s suffix: a plain literal would be cut at its
    // first zero on the way into the string.
    std::string before;
    std::string after;
    std::vector<std::string> prompts;
    std::vector<std::string> warnings;
};

std::ostream& operator<<(std::ostream& out, const BytesCase& c)
{
    return out << c.name;
}

// Kept apart from the text after it, because a hex escape takes in every hex digit that follows:
// "\xBF" directly before an "a" would be read as one longer escape. For the same reason several
// literals below are split in two.
const std::string MARK = "\xEF\xBB\xBF";
// The first line follows the mark directly and ends in LF, the second ends in CR LF. An anchored
// search thus shows whether the mark was taken as part of the line, and an untouched line shows
// whether its own end was kept.
const std::string SETTINGS = MARK + "ThemeWidth 640\nCity=Köln\r\n";

// Offsets in the refusals count from the start of the file, mark included: in FF FE, 61 00, 00 D8,
// 62 00 the lone high surrogate begins at byte 4. In the template case the pattern works on UTF-8
// bytes, so in "Köln" the group of "^K(.)" takes only C3, the first of the two bytes of "ö"; a
// line made of that byte alone cannot be converted. It is refused before any question although
// CONFIRM is set, hence the empty prompts.
const BytesCase BYTES_CASES[] = {
    // UTF-8 with a mark
    {"Utf8SaveVariableOnTheFirstLineKeepsTheMark", SAVE_VARIABLE, "f.txt ThemeWidth 800", OFF, SETTINGS,
     MARK + "ThemeWidth \"800\"\r\nCity=Köln\r\n", {}, {}},
    {"Utf8AnchorSeesTheFirstLineWithoutTheMark", REPLACE, "f.txt ^ThemeWidth_ x", OFF, MARK + "ThemeWidth\n",
     MARK + "x\r\n", {}, {}},
    {"Utf8DeleteOfTheFirstLineKeepsTheMark", DELETE, "f.txt ^ThemeWidth", OFF, SETTINGS, MARK + "City=Köln\r\n", {},
     {}},
    {"Utf8DeleteOfEveryLineLeavesTheMark", DELETE_ALL, "f.txt", OFF, SETTINGS, MARK, {}, {}},
    {"Utf8InsertBeforeTheFirstLineGoesAfterTheMark", INSERT_BEFORE, "f.txt ^ThemeWidth @; top@", OFF, SETTINGS,
     MARK + "; top\r\nThemeWidth 640\nCity=Köln\r\n", {}, {}},
    {"Utf8WithoutAMatchChangesNoByte", REPLACE, "f.txt ^Town x", OFF, MARK + "a\nb", MARK + "a\nb", {},
     {NotFound("^Town", "\n\nReplace canceled!")}},
    {"Utf8AppendToItsMarkAloneWritesAfterIt", APPEND, "f.txt x", OFF, MARK, MARK + "x\r\n", {}, {}},
    {"Utf8AppendEndsTheLastLineFirst", APPEND, "f.txt x", OFF, MARK + "a", MARK + "a\r\nx\r\n", {}, {}},

    // Bytes without a mark, as always, but Append no longer glues
    {"BytesAppendEndsTheLastLineFirst", APPEND, "f.txt c", OFF, "a 1\r\nb 2", "a 1\r\nb 2\r\nc\r\n", {}, {}},
    {"BytesAppendAfterALoneLf", APPEND, "f.txt c", OFF, "a\n", "a\nc\r\n", {}, {}},
    {"BytesAppendAfterACrIsNoLineEnd", APPEND, "f.txt c", OFF, "a\r", "a\r\r\nc\r\n", {}, {}},
    {"BytesAppendToAnEmptyFile", APPEND, "f.txt c", OFF, "", "c\r\n", {}, {}},
    {"BytesLookingLikeAMarkAreNoMark", REPLACE, "f.txt ^a x", OFF, "\xEF\xBB" "a\n", "\xEF\xBB" "a\r\n", {},
     {NotFound("^a", "\n\nReplace canceled!")}},

    // UTF-16 files that are not whole, and lines it cannot hold
    {"Utf16OfOddLengthIsRefused", REPLACE, "f.txt a b", OFF, "\xFF\xFE" "a\0\n"s, "\xFF\xFE" "a\0\n"s, {},
     {NotEdited(ODD)}},
    {"Utf16OfOddLengthIsRefusedByDeleteToo", DELETE, "f.txt a", CONFIRM, "\xFE\xFF\0a\0"s, "\xFE\xFF\0a\0"s, {},
     {NotEdited(ODD)}},
    {"Utf16OfOddLengthIsRefusedByAppend", APPEND, "f.txt a", OFF, "\xFF\xFE" "a\0\n"s, "\xFF\xFE" "a\0\n"s, {},
     {NotAppended(ODD)}},
    {"Utf16WithALoneHighSurrogateIsRefused", INSERT_AFTER, "f.txt a b", CONFIRM, "\xFF\xFE" "a\0\x00\xD8" "b\0"s,
     "\xFF\xFE" "a\0\x00\xD8" "b\0"s, {},
     {NotEdited("The file is marked as UTF-16, but holds an unpaired surrogate at byte 4.")}},
    {"Utf16WithALoneLowSurrogateIsRefused", DELETE_ALL, "f.txt", OFF, "\xFE\xFF\xDC\x00\0\n"s,
     "\xFE\xFF\xDC\x00\0\n"s, {}, {NotEdited("The file is marked as UTF-16, but holds an unpaired surrogate at byte 2.")}},
    {"Utf16WithAHighSurrogateAtTheEndIsRefused", SAVE_VARIABLE, "f.txt a 1", OFF, "\xFF\xFE" "a\0\x3D\xD8"s,
     "\xFF\xFE" "a\0\x3D\xD8"s, {}, {NotEdited("The file is marked as UTF-16, but holds an unpaired surrogate at byte 4.")}},
    {"Utf16TemplateThatSplitsACharacterIsRefusedBeforeAsking", REPLACE, "f.txt ^K(.) @\\1@", CONFIRM,
     Utf16(u"Köln\r\n", false), Utf16(u"Köln\r\n", false), {}, {NotEdited(UNENCODABLE)}},
    {"Utf16InsertOfBytesThatAreNoUtf8IsRefused", INSERT_BEFORE, "f.txt K \xFF", CONFIRM, Utf16(u"Köln\r\n", true),
     Utf16(u"Köln\r\n", true), {}, {NotEdited(UNENCODABLE)}},
    {"Utf16AppendOfBytesThatAreNoUtf8IsRefused", APPEND, "f.txt \xC3", OFF, Utf16(u"Köln\r\n", false),
     Utf16(u"Köln\r\n", false), {}, {NotAppended(UNENCODABLE)}},
};

// Named for the marks, but the table also holds files without one and files whose first bytes only
// resemble one; for these, Replace still rewrites every line end as CR LF.
class MarkedFiles : public CommandTest, public ::testing::WithParamInterface<BytesCase> {};

TEST_P(MarkedFiles, KeepTheirMarkAndEveryByteNotAskedFor)
{
    const BytesCase& c = GetParam();
    WriteFile("f.txt", c.before);
    // A YES is ready for every case, though none expects a question. A refused file must be
    // refused before asking; if a box did open, the answer would let the edit go on and the byte
    // comparison would fail as well.
    Prepare(c.settings, {Answer::YES});
    c.command(c.args, settings, dialogs);
    const Boxes boxes = TakeBoxes();
    EXPECT_EQ(ReadFile("f.txt"), c.after);
    EXPECT_EQ(boxes.prompts, c.prompts);
    EXPECT_EQ(boxes.warnings, c.warnings);
    EXPECT_EQ(Entries(), std::vector<std::string>{"f.txt"});
}

// Takes the names straight from the table, as there is only one run per case and so nothing to
// tell apart.
INSTANTIATE_TEST_SUITE_P(Files, MarkedFiles, ::testing::ValuesIn(BYTES_CASES),
                         [](const ::testing::TestParamInfo<BytesCase>& info) { return std::string(info.param.name); });

// A UTF-16 file of many lines: the lines after the one changed are still
// the file's own bytes.
TEST_F(CommandTest, ALargeUtf16FileKeepsEveryOtherLine)
{
    // Every third line ends in LF and the others in CR LF, so a command that evened out the line
    // ends would be noticed. Each half comes to about 4.7 MB in UTF-16, which gives a reader
    // working in blocks many chances to split a character or a line.
    std::u16string many;
    for (int i = 0; i < 200000; ++i) {
        many += u"Schlüssel" + std::u16string(1, static_cast<char16_t>(u'0' + i % 10)) + (i % 3 == 0 ? u"\n" : u"\r\n");
    }
    // The only line that "^Ziel=" matches stands in the middle, so lines both before and after the
    // change are checked.
    const std::u16string text = many + u"Ziel=alt\r\n" + many;
    WriteFile("f.txt", Utf16(text, false));
    ReplaceLines("f.txt ^Ziel= @Ziel=neu@", Scope::FirstMatch, settings, dialogs);
    EXPECT_EQ(ReadFile("f.txt"), Utf16(many + u"Ziel=neu\r\n" + many, false));
    EXPECT_TRUE(TakeBoxes().warnings.empty());
}

// A decoded file is read in chunks of 1 MB (the reader's CHUNK). The cuts
// between them fall between characters: a surrogate pair that meets a cut
// from either side, and a line that spans several chunks, come through.
TEST_F(CommandTest, ChunksOfAUtf16FileAreCutBetweenCharacters)
{
    constexpr std::size_t CHUNK_UNITS = (1 << 20) / 2;
    for (const std::size_t before : {CHUNK_UNITS - 3, CHUNK_UNITS - 2, CHUNK_UNITS - 1, CHUNK_UNITS,
                                     3 * CHUNK_UNITS - 1}) {
        SCOPED_TRACE(before);
        const std::u16string head(before, u'x');
        const std::u16string text = head + u"\U0001F600\r\nZiel=alt\r\n" + head + u"\U0001F600";
        for (const bool bigEndian : {false, true}) {
            WriteFile("f.txt", Utf16(text, bigEndian));
            ReplaceLines("f.txt ^Ziel= @Ziel=neu@", Scope::FirstMatch, settings, dialogs);
            EXPECT_EQ(ReadFile("f.txt"),
                      Utf16(head + u"\U0001F600\r\nZiel=neu\r\n" + head + u"\U0001F600", bigEndian));
            EXPECT_EQ(TakeBoxes().warnings, std::vector<std::string>{});
        }
    }
}

// Damage past the first chunk is found before anyone is asked about a line
// before it, and the file keeps every byte.
TEST_F(CommandTest, ALargeDamagedUtf16FileIsRefusedBeforeAnyQuestion)
{
    const std::string many = Utf16(std::u16string(3 << 20, u'a') + u"\r\n", false);
    const struct {
        std::string content;
        std::string reason;
    } cases[] = {
        {many + "\x00\xD8" "b\0"s, "The file is marked as UTF-16, but holds an unpaired surrogate at byte " +
                                        std::to_string(many.size()) + "."},
        {many + "b"s, ODD},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reason);
        WriteFile("f.txt", c.content);
        Prepare(CONFIRM, {Answer::YES});
        DeleteLines("f.txt a", Scope::EveryMatch, settings, dialogs);
        const Boxes boxes = TakeBoxes();
        EXPECT_EQ(boxes.prompts, std::vector<std::string>{});
        EXPECT_EQ(boxes.warnings, std::vector<std::string>{NotEdited(c.reason)});
        EXPECT_EQ(ReadFile("f.txt"), c.content);
    }
}

// A run on a UTF-16 file holds a few chunks, whatever the file's size: in a
// child held to the address space it already uses plus 24 MB, a 64 MB file
// is edited.
TEST_F(CommandTest, AUtf16FileCostsAFewChunksWhateverItsSize)
{
    std::u16string lines;
    while (lines.size() < (32u << 20)) {
        lines += u"Schlüssel=Wert \U0001F600\r\n";
    }
    WriteFile("f.txt", Utf16(lines + u"Ziel=alt\r\n", false));
    const pid_t child = fork();
    if (child == 0) {
        unsigned long pages = 0;
        std::ifstream("/proc/self/statm") >> pages;
        const rlim_t used = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
        const rlimit limit{used + (rlim_t{24} << 20), RLIM_INFINITY};
        setrlimit(RLIMIT_AS, &limit);
        ReplaceLines("f.txt ^Ziel= @Ziel=neu@", Scope::FirstMatch, settings, dialogs);
        _exit(dialogs.boxes.warnings.empty() ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the edit did not fit";
    EXPECT_EQ(ReadFile("f.txt"), Utf16(lines + u"Ziel=neu\r\n", false));
}

// The codec that a tool calls to tell in advance which files the commands
// refuse.
TEST(EncodingRefusal, NamesTheFilesTheCommandsRefuse)
{
    // An empty refusal means that the commands accept the content. Bytes are not checked as UTF-8,
    // neither in a file without a mark nor after a UTF-8 mark; only content marked as UTF-16 has
    // to be whole. The emoji is a proper pair of surrogates and passes in both byte orders, while
    // a lone half is reported with its offset.
    const struct {
        std::string content;
        std::string refusal;
    } cases[] = {
        {"", ""},
        {"plain \xFF bytes", ""},
        {MARK + "\xFF not UTF-8 after a UTF-8 mark", ""},
        {Utf16(u"Köln \U0001F600\r\n", false), ""},
        {Utf16(u"Köln \U0001F600\r\n", true), ""},
        {"\xFF\xFE" "a"s, ODD},
        {"\xFF\xFE\x00\xDC"s, "The file is marked as UTF-16, but holds an unpaired surrogate at byte 2."},
        {"\xFE\xFF\0a\xD8\x00\0b"s, "The file is marked as UTF-16, but holds an unpaired surrogate at byte 4."},
    };
    for (const auto& c : cases) {
        // The length is passed along because the contents hold zero bytes, at which a terminated
        // string would end.
        EXPECT_EQ(EncodingRefusal(c.content.data(), c.content.size()), c.refusal) << c.content;
    }
}

// The codec copies runs of ASCII a group at a time: a character of each
// UTF-8 length, a bad byte and an unpaired surrogate at every place of a
// run of ASCII around two groups long, in both byte orders, converted both
// ways and held against the fixtures' own layout.
TEST(Utf16Codec, CharactersAtEveryPlaceOfAnAsciiRun)
{
    const struct {
        std::u16string unit;
        std::string utf8;
    } characters[] = {{u"~", "~"}, {u"\u00E9", "\xC3\xA9"}, {u"\u4E2D", "\xE4\xB8\xAD"}, {u"\U0001F600", "\xF0\x9F\x98\x80"}};
    const std::string ascii = "Color1=#a0b0c0 and more";
    for (std::size_t at = 0; at <= ascii.size(); ++at) {
        const std::u16string before(ascii.begin(), ascii.begin() + static_cast<std::ptrdiff_t>(at));
        const std::u16string after(ascii.begin() + static_cast<std::ptrdiff_t>(at), ascii.end());
        for (const bool bigEndian : {false, true}) {
            for (const auto& c : characters) {
                const std::string utf8 = ascii.substr(0, at) + c.utf8 + ascii.substr(at);
                const std::string utf16 = Utf16(before + c.unit + after, bigEndian).substr(2);
                std::string encoded = "x";
                EXPECT_TRUE(EncodeUtf16(utf8.data(), utf8.size(), bigEndian, encoded)) << utf8;
                EXPECT_EQ(encoded, "x" + utf16) << utf8 << " big endian " << bigEndian;
                std::string decoded = "y";
                std::string refusal;
                EXPECT_TRUE(DecodeUtf16(utf16.data(), utf16.size(), bigEndian, 2, decoded, refusal)) << refusal;
                EXPECT_EQ(decoded, "y" + utf8) << " big endian " << bigEndian;
            }
            for (const std::string& bad : {"\x80"s, "\xC3"s, "\xE4\xB8"s, "\xED\xA0\x80"s, "\xC0\xAF"s}) {
                const std::string utf8 = ascii.substr(0, at) + bad + ascii.substr(at);
                std::string encoded;
                EXPECT_FALSE(EncodeUtf16(utf8.data(), utf8.size(), bigEndian, encoded)) << utf8;
            }
            for (const std::u16string& lone : {u"\xD83D"s, u"\xDE00"s}) {
                const std::string utf16 = Utf16(before + lone + after, bigEndian).substr(2);
                std::string decoded = "kept";
                std::string refusal;
                EXPECT_FALSE(DecodeUtf16(utf16.data(), utf16.size(), bigEndian, 2, decoded, refusal));
                EXPECT_EQ(decoded, "kept");
                EXPECT_EQ(refusal, "The file is marked as UTF-16, but holds an unpaired surrogate at byte " +
                                       std::to_string(2 + 2 * at) + ".");
            }
        }
    }
}

} // namespace
