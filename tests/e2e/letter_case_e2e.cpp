// Save-variable finds the variable's name in any letter case of the
// shell's code page: 1252 under wine, whose letters beyond ASCII are
// Latin-1's but for a few (S and Y with caron or diaeresis), and Latin-1
// natively. The texts here are bytes of those code pages.
#include "tests/e2e/e2e.h"

namespace {

struct Case {
    const char* name;
    const char* file;    // the file's single line
    const char* saved;   // the line SaveEvar writes, or null: no line matches
    bool only1252;       // the pair is 1252's and not Latin-1's
    // The name as the native build takes it (UTF-8), where it differs.
    const char* nativeName = nullptr;
};

const Case CASES[] = {
    {"gr\xF6sse", "GR\xD6SSE 3", "gr\xF6sse \"4\"", false},
    {"gr\xD6sse", "GR\xD6SSE 3", "gr\xD6sse \"4\"", false},
    {"CAF\xC9", "caf\xE9=1", "CAF\xC9 \"4\"", false},
    {"\xDEorn", "\xFEORN 1", "\xDEorn \"4\"", false},
    // The sharp s has no upper case of one byte; it still finds itself.
    {"Ma\xDF", "MA\xDF 1", "Ma\xDF \"4\"", false},
    {"Ma\xDF", "MASS 1", nullptr, false},
    // The multiplication and the division sign sit where a letter and its
    // lower case would, 32 bytes apart, and are no letters.
    {"a\xD7", "a\xF7 1", nullptr, false},
    {"\xFF", "\x9F 1", "\xFF \"4\"", true},
    {"\x8A", "\x9A 1", "\x8A \"4\"", true},
    // A file marked as UTF-8 is matched in UTF-8, where only the ASCII
    // letters pair; the name's other letters find themselves.
    {"Gr\xD6sse", "\xEF\xBB\xBFGR\xC3\x96SSE 3", "\xEF\xBB\xBFGr\xC3\x96sse \"4\"", false, "Gr\xC3\x96sse"},
};

class LetterCaseTest : public GaldricTest {};

TEST_F(LetterCaseTest, SaveEvarFindsTheNameInEitherCaseOfTheCodePage)
{
    std::string script;
    std::vector<std::string> expected;
    for (std::size_t i = 0; i < std::size(CASES); ++i) {
        const Case& c = CASES[i];
        const std::string file = "v" + std::to_string(i) + ".rc";
        WriteFile(file, std::string(c.file) + "\r\n");
        const char* name = c.nativeName != nullptr && !UnderWine() ? c.nativeName : c.name;
        script += "!GaldSaveEvar " + file + " " + name + " 4\n";
    }
    WriteFile("bangs.txt", script);
    const GaldricRun run = Run({"--script", "bangs.txt"});
    std::size_t box = 0;
    for (std::size_t i = 0; i < std::size(CASES); ++i) {
        const Case& c = CASES[i];
        SCOPED_TRACE(c.name);
        const bool found = c.saved != nullptr && (UnderWine() || !c.only1252);
        EXPECT_EQ(ReadFile("v" + std::to_string(i) + ".rc"), std::string(found ? c.saved : c.file) + "\r\n");
        if (!found) {
            ASSERT_LT(box, run.boxes.size()) << run.err;
            EXPECT_NE(run.boxes[box].text.find("wasn't found in the file\n\nv" + std::to_string(i) + ".rc"),
                      std::string::npos)
                << run.boxes[box].text;
            ++box;
        }
    }
    EXPECT_EQ(box, run.boxes.size()) << run.err;
}

} // namespace
