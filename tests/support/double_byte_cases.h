// Everyday bangs in the double-byte code pages of Japanese, Chinese and
// Korean shells (932, 936, 949, 950), where the second byte of a character
// may be "@", "\", "[", "^", "|" or a letter, with the file each should
// leave: the table that the command tests run in process and the
// end-to-end tests through galdric, natively and under wine. Every text is
// spelled in UTF-8 here and laid out in the code page with glibc's iconv,
// apart from the module's own conversions; a bang's texts are typed, and
// its boxes shown, in the code page. Each case runs on a file without a
// mark (in the code page), with the UTF-8 mark and in UTF-16.
#pragma once

#include <iconv.h>

#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace double_byte {

inline std::string Converted(const std::string& text, const char* from, const char* to)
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

// A text in the code page, from its UTF-8 spelling.
inline std::string InCodePage(const std::string& utf8, unsigned codePage)
{
    return Converted(utf8, "UTF-8", ("CP" + std::to_string(codePage)).c_str());
}

enum class FileForm { NoMark, Utf8Mark, Utf16 };

// A file's bytes in the form, from its text's UTF-8 spelling.
inline std::string FileBytes(const std::string& utf8, FileForm form, unsigned codePage)
{
    switch (form) {
    case FileForm::NoMark: return InCodePage(utf8, codePage);
    case FileForm::Utf8Mark: return "\xEF\xBB\xBF" + utf8;
    case FileForm::Utf16: return "\xFF\xFE" + Converted(utf8, "UTF-8", "UTF-16LE");
    }
    return std::string();
}

inline const char* FormName(FileForm form)
{
    switch (form) {
    case FileForm::NoMark: return "NoMark";
    case FileForm::Utf8Mark: return "Utf8Mark";
    case FileForm::Utf16: return "Utf16";
    }
    return "";
}

constexpr FileForm FILE_FORMS[] = {FileForm::NoMark, FileForm::Utf8Mark, FileForm::Utf16};

// The settings a case runs with: none, GaldricConfirmation, GaldricNoEscape.
enum class Mode { Plain, Confirm, Literal };

struct DoubleByteCase {
    const char* name;
    unsigned codePage;
    const char* bang;
    // The argument text; the file name is its first token.
    const char* args;
    Mode mode;
    // The answers to the questions, yes or no.
    std::vector<bool> answers;
    const char* before;
    const char* after;
    std::vector<std::string> prompts;
    std::vector<std::string> warnings;

    // The file name, in UTF-8.
    std::string FileName() const
    {
        const std::string text = args;
        return text[0] == '@' ? text.substr(1, text.find('@', 1) - 1) : text.substr(0, text.find(' '));
    }
};

inline std::ostream& operator<<(std::ostream& out, const DoubleByteCase& c)
{
    return out << c.name;
}

inline std::string NotFound(const std::string& search, const char* closing)
{
    return "The given Search String\n\n" + search + "\n\nwasn't found in the file\n\nf.txt" + closing;
}

inline const char* const JAPANESE = "表示=はい\r\n幅=10\r\nポート 80\r\nテーマ=和風\r\n";
inline const char* const CHINESE = "设置=是\r\n宽度=10\r\n时间=12:00\r\n";
inline const char* const TRADITIONAL = "顯示=是\r\n寬度=10\r\n許可=否\r\n";
inline const char* const KOREAN = "설정=예\r\n너비=10\r\n시간=12:00\r\n";

inline const DoubleByteCase DOUBLE_BYTE_CASES[] = {
    // ソ 83 5C: its second byte is no backslash before the closing "@".
    {"AppendTakesATrailBackslashAsHalfOfACharacter", 932, "!GaldAppend", "f.txt @設定 ソ@", Mode::Plain, {}, "a\r\n",
     "a\r\n設定 ソ\r\n", {}, {}},
    // The ideographic space 81 40: its second byte does not close the quote.
    {"AppendKeepsTheIdeographicSpaceInAQuote", 932, "!GaldAppend", "f.txt @全角　空白@", Mode::Plain, {}, "a\r\n",
     "a\r\n全角　空白\r\n", {}, {}},
    // 能 94 5C: its second byte and the "=" after it are no escape pair.
    {"AppendTakesNoEscapeFromASecondByte", 932, "!GaldAppend", "f.txt 機能=オン", Mode::Plain, {}, "a\r\n", "a\r\n機能=オン\r\n", {},
     {}},
    {"AppendStillReadsTheEscapes", 932, "!GaldAppend", "f.txt 表\\=ソ\\#", Mode::Plain, {}, "", "表\"ソ$\r\n", {}, {}},
    // ー 81 5B: its second byte opens no set.
    {"ReplaceFindsALongVowelMark", 932, "!GaldReplace", "f.txt ポート @ポート 8080@", Mode::Plain, {}, JAPANESE,
     "表示=はい\r\n幅=10\r\nポート 8080\r\nテーマ=和風\r\n", {}, {}},
    {"InsertAfterTakesALongVowelMarkAsItself", 932, "!GaldInsertAfter", "f.txt テーマ 追加", Mode::Plain, {}, JAPANESE,
     "表示=はい\r\n幅=10\r\nポート 80\r\nテーマ=和風\r\n追加\r\n", {}, {}},
    // 表 95 5C before the closing "@".
    {"InsertAfterEndsAQuoteAfterATrailBackslash", 932, "!GaldInsertAfter", "f.txt ^幅 @予定表@", Mode::Plain, {}, JAPANESE,
     "表示=はい\r\n幅=10\r\n予定表\r\nポート 80\r\nテーマ=和風\r\n", {}, {}},
    {"ReplaceAllWithGroupsAndTheMatch", 932, "!GaldReplaceAll", "f.txt ^(..)=(.*)_ @\\2は\\1、&@", Mode::Plain, {},
     "表示=はい\r\n時計=オフ\r\n幅 10\r\n", "はいは表示、表示=はい\r\nオフは時計、時計=オフ\r\n幅 10\r\n", {}, {}},
    {"ASetHoldsDoubleByteCharacters", 932, "!GaldReplace", "f.txt ^[幅高]=.*_ 幅=20", Mode::Plain, {}, JAPANESE,
     "表示=はい\r\n幅=20\r\nポート 80\r\nテーマ=和風\r\n", {}, {}},
    {"ADotIsAHalfWidthKatakana", 932, "!GaldReplace", "f.txt ^ｶ.=(.*) @ｶﾅ=\\1!@", Mode::Plain, {}, "ｶﾅ=ｱｲ\r\n", "ｶﾅ=ｱｲ!\r\n", {},
     {}},
    // 日本 is 93 FA 96 7B: the bytes FA 96 in between are 坙.
    {"ASearchBeginsAtNoSecondByte", 932, "!GaldDelete", "f.txt 坙", Mode::Plain, {}, "日本語=はい\r\n", "日本語=はい\r\n", {}, {}},
    {"ASearchEndsAtNoFirstByte", 932, "!GaldReplace", "f.txt ^日.語 x", Mode::Plain, {}, "日本語=はい\r\n", "x\r\n", {}, {}},
    {"DeleteAllLeavesTheOtherLinesByteForByte", 932, "!GaldDeleteAll", "f.txt =はい_", Mode::Plain, {}, JAPANESE,
     "幅=10\r\nポート 80\r\nテーマ=和風\r\n", {}, {}},
    {"DeleteAsksWithTheLineAsTyped", 932, "!GaldDelete", "f.txt ソ", Mode::Confirm, {true}, "ソース=1\r\nb\r\n", "b\r\n",
     {"Do you really want to delete\n\nソース=1\n\n in the file\n\nf.txt"}, {}},
    {"NoEscapeModeEscapesWholeCharacters", 932, "!GaldReplace", "f.txt [ソ] x", Mode::Literal, {}, "ソ\r\n[ソ]\r\n",
     "ソ\r\nx\r\n", {}, {}},
    {"NoEscapeModeTakesATrailBracketAsItself", 932, "!GaldReplace", "f.txt ー=| x", Mode::Literal, {}, "ー=|\r\n", "x\r\n", {},
     {}},
    {"SaveVariableWritesTheValueAsTyped", 932, "!GaldSaveEvar", "f.txt 表示 ソース\\=表", Mode::Plain, {}, JAPANESE,
     "表示 \"ソース\"表\"\r\n幅=10\r\nポート 80\r\nテーマ=和風\r\n", {}, {}},
    {"SaveVariableFindsANameInAnyLetterCase", 932, "!GaldSaveEvar", "f.txt テーマColor 青", Mode::Plain, {},
     "テーマcolor 赤\r\n", "テーマColor \"青\"\r\n", {}, {}},
    {"NotFoundShowsTheSearchAsTyped", 932, "!GaldReplace", "f.txt 予定表 x", Mode::Plain, {}, JAPANESE, JAPANESE, {},
     {NotFound("予定表", "\n\nReplace canceled!")}},
    {"ATemplateTakesNoGroupFromASecondByte", 932, "!GaldReplace", "f.txt ^幅 @幅=表1&@", Mode::Plain, {}, "幅=10\r\n",
     "幅=表1幅\r\n", {}, {}},
    {"AFileNameInTheCodePage", 932, "!GaldAppend", "@ソース　表.txt@ x", Mode::Plain, {}, "", "x\r\n", {}, {}},

    {"ChineseTrailBackslashBeforeTheClosingQuote", 936, "!GaldAppend", "f.txt @乗客 乗@", Mode::Plain, {}, "a\r\n",
     "a\r\n乗客 乗\r\n", {}, {}},
    {"ChineseTrailBracketOpensNoSet", 936, "!GaldReplace", "f.txt 乕=(.*) @乕=\\1!@", Mode::Plain, {}, "乕=1\r\n", "乕=1!\r\n",
     {}, {}},
    // 设置 is C9 E8 D6 C3: the bytes E8 D6 in between are 柚.
    {"ChineseSearchBeginsAtNoSecondByte", 936, "!GaldDeleteAll", "f.txt 柚", Mode::Plain, {}, CHINESE, CHINESE, {}, {}},
    {"ChineseSaveVariable", 936, "!GaldSaveEvar", "f.txt 时间 亅乗", Mode::Plain, {}, CHINESE,
     "设置=是\r\n宽度=10\r\n时间 \"亅乗\"\r\n", {}, {}},

    // 許 and 功 end in 5C; 兞 has the second byte 5B.
    {"TraditionalTrailBackslash", 950, "!GaldInsertBefore", "f.txt ^許可 @許可功@", Mode::Plain, {}, TRADITIONAL,
     "顯示=是\r\n寬度=10\r\n許可功\r\n許可=否\r\n", {}, {}},
    {"TraditionalReplaceWithGroups", 950, "!GaldReplace", "f.txt ^(寬度)=(.*) @\\1=兞\\2@", Mode::Plain, {}, TRADITIONAL,
     "顯示=是\r\n寬度=兞10\r\n許可=否\r\n", {}, {}},
    // 顯示 is C5 E3 A5 DC: the bytes E3 A5 in between are 膆.
    {"TraditionalSearchBeginsAtNoSecondByte", 950, "!GaldDelete", "f.txt 膆", Mode::Plain, {}, TRADITIONAL, TRADITIONAL, {}, {}},

    // 갂 81 41: a second byte that is a letter has no other case in a name.
    {"KoreanNameMatchesItsOwnSecondByteOnly", 949, "!GaldSaveEvar", "f.txt 갂 예", Mode::Plain, {}, "갵 x\r\n갂 아니오\r\n",
     "갵 x\r\n갂 \"예\"\r\n", {}, {}},
    {"KoreanDotIsOneSyllable", 949, "!GaldReplaceAll", "f.txt ^(.)(.)=(.*) @\\2\\1=\\3@", Mode::Plain, {}, KOREAN,
     "정설=예\r\n비너=10\r\n간시=12:00\r\n", {}, {}},
    // 설정 is BC B3 C1 A4: the bytes B3 C1 in between are 냇.
    {"KoreanSearchBeginsAtNoSecondByte", 949, "!GaldDelete", "f.txt 냇", Mode::Plain, {}, KOREAN, KOREAN, {}, {}},
};

} // namespace double_byte
