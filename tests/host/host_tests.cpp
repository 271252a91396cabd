#include "host/bangs.h"
#include "host/boxes.h"
#include "host/json_string.h"
#include "host/lsapi_host.h"
#include "host/shell_text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <string>

namespace {

TEST(BoxLog, EachByteBecomesTheCharacterOfTheSameNumber)
{
    EXPECT_EQ(JsonString("plain"), "\"plain\"");
    EXPECT_EQ(JsonString("a\"b\\c"), "\"a\\\"b\\\\c\"");
    EXPECT_EQ(JsonString("\n\r\t\x01\x1f\x7f"), "\"\\n\\r\\t\\u0001\\u001f\\u007f\"");
    EXPECT_EQ(JsonString("\x80\xe9\xff"), "\"\\u0080\\u00e9\\u00ff\"");
}

// The buffer starts full of 'x', so the returned string can end in the right place only through a
// terminator that VarExpansion writes itself.
std::string Expand(const char* text)
{
    char dest[VAR_EXPANSION_SIZE];
    std::fill(std::begin(dest), std::end(dest), 'x');
    VarExpansion(dest, text);
    return dest;
}

TEST(Settings, RcFileRulesAndBooleanValues)
{
    const char* path = "host_tests_settings.rc";
    {
        // Binary mode keeps the line ends as written, so just the "quoted" line ends in CR LF. The
        // enclosing block closes the stream, which flushes the file before it is loaded.
        std::ofstream rc(path, std::ios::binary);
        rc << "; comment\n"
              "  # comment too\n"
              "\n"
              "PlainOn\n"
              "quoted   \"two words\"\r\n"
              "Off1 off\n"
              "Off2 FALSE\n"
              "Off3 No\n"
              "Off4 0\n"
              "OnValue maybe\n"
              "Twice first\n"
              "twice \"second\"\n"
              "\tIndented\tvalue with\ttabs\n"
              "Commented 640 ; the width\n"
              "*Module first.dll\n";
    }
    ASSERT_TRUE(HostLoadRcFile(path));
    // The file goes before any value is read, so the checks below rely on what was loaded and not
    // on the file.
    std::remove(path);
    EXPECT_FALSE(HostLoadRcFile("no-such-file.rc"));

    // Each default is the opposite of the expected answer, so a setting that was not found would
    // fail the check.
    EXPECT_TRUE(GetRCBoolDef("plainon", FALSE));
    EXPECT_TRUE(GetRCBoolDef("OnValue", FALSE));
    for (const char* off : {"Off1", "Off2", "Off3", "Off4"}) {
        EXPECT_FALSE(GetRCBoolDef(off, TRUE)) << off;
    }
    EXPECT_TRUE(GetRCBoolDef("Absent", TRUE));
    EXPECT_FALSE(GetRCBoolDef("Absent", FALSE));
    EXPECT_FALSE(GetRCBoolDef("; comment", FALSE));

    // The brackets in the text make a leftover quote, blank or CR around the value show up.
    EXPECT_EQ(Expand("[$Quoted$]"), "[two words]");
    // "Twice" and "twice" are one name, and the later line wins.
    EXPECT_EQ(Expand("$TWICE$"), "second");
    EXPECT_EQ(Expand("$Indented$"), "value with\ttabs");
    // As the shell reads a theme: the comment cut off, and a line that
    // begins with no letter defines nothing.
    EXPECT_EQ(Expand("[$Commented$]"), "[640]");
    EXPECT_EQ(Expand("[$*Module$]"), "[]");
    EXPECT_EQ(Expand("a$Unknown$b"), "ab");
    // As the shell reads a "$" with no closing one: dropped with the rest.
    EXPECT_EQ(Expand("cost $5"), "cost ");

    // A null value acts like a name standing alone on its line, which reads as true. The second
    // call replaces it although the case differs.
    HostSetSetting("Flag", nullptr);
    EXPECT_TRUE(GetRCBoolDef("FLAG", FALSE));
    HostSetSetting("flag", "off");
    EXPECT_FALSE(GetRCBoolDef("Flag", TRUE));
}

TEST(Settings, VarExpansionWritesAtMost4095Characters)
{
    // 5000 characters are more than the buffer holds; one place is kept for the terminator, so the
    // rest is cut off.
    const std::string longValue(5000, 'v');
    HostSetSetting("Long", longValue.c_str());
    EXPECT_EQ(Expand("$Long$"), longValue.substr(0, VAR_EXPANSION_SIZE - 1));
}

// cutAt is the index of the ";" itself, or npos without a comment, while kept also loses the
// blanks before it: "!GaldAppend f x ; note" keeps 15 characters and is cut at 16.
struct CommentCase {
    const char* line;
    const char* kept;
    std::size_t cutAt;
};

TEST(ShellReading, ACommentIsCutOutsideQuotesAndBrackets)
{
    const std::size_t none = std::string::npos;
    const CommentCase cases[] = {
        {"!GaldAppend f x", "!GaldAppend f x", none},
        {"!GaldAppend f x ; note", "!GaldAppend f x", 16},
        {"!GaldAppend f x\t ;note", "!GaldAppend f x", 17},        // TABs are blanks to the shell
        {"!GaldDeleteAll f ^;", "!GaldDeleteAll f ^", 18},            // the cut a theme author does not see
        {"Title \"a;b\" ; c", "Title \"a;b\"", 12},                  // inside double quotes
        {"Title 'a;b'", "Title 'a;b'", none},                         // inside single quotes
        {"Title \"it's\" ;c", "Title \"it's\"", 13},                 // one kind of quote inside the other
        {"!execute [!GaldAppend f @a;b@][x] ;c", "!execute [!GaldAppend f @a;b@][x]", 34},
        {"a [[;]] ;", "a [[;]]", 8},                                  // brackets nest
        {"a ] ; b", "a ]", 4},                                        // a stray closing bracket opens nothing
        {"; all comment", "", 0},
        {"unclosed \"quote ; here", "unclosed \"quote ; here", none},
    };
    for (const CommentCase& c : cases) {
        // Starting from 0 shows that npos is written by CutComment even when nothing is cut.
        std::size_t cutAt = 0;
        EXPECT_EQ(CutComment(c.line, &cutAt), c.kept) << c.line;
        EXPECT_EQ(cutAt, c.cutAt) << c.line;
    }
}

struct BangLineCase {
    const char* line;
    bool scriptLine;
    bool raw;
    const char* command;
    const char* written;
    const char* arguments;
    std::size_t cutFoundAt;  // npos: no finding of the shell's cut
};

TEST(ShellReading, ABangLineIsCutIntoItsCommandAndItsArgumentText)
{
    const std::size_t none = std::string::npos;
    const BangLineCase cases[] = {
        {"!GaldAppend f x", true, false, "!GaldAppend", "f x", "f x", none},
        {"!GaldAppend f x ; note", true, false, "!GaldAppend", "f x", "f x", none},
        // The first blank after the comment does not end the command.
        {"!GaldAppend;x y", true, false, "!GaldAppend", "", "", none},
        {"!GaldAppend ;x y", true, false, "!GaldAppend", "", "", none},
        // A command line is not cut: the shell would, which is told.
        {"!GaldAppend;x y", false, false, "!GaldAppend;x", "y", "y", none},
        {"!GaldAppend", true, false, "!GaldAppend", "", "", none},
        {"!GaldAppend ", false, false, "!GaldAppend", "", "", none},
        {"!GaldAppend f $V$ ; x", true, false, "!GaldAppend", "f $V$", "f v", none},
        {"!GaldAppend f $V$ ; x", true, true, "!GaldAppend", "f $V$ ; x", "f $V$ ; x", none},
        {"!GaldAppend f $V$ ; x", false, true, "!GaldAppend", "f $V$ ; x", "f $V$ ; x", none},
        // A ";" inside an @-quoted text: the script line loses its end.
        {"!GaldAppend f @a;b@", true, false, "!GaldAppend", "f @a", "f @a", 4},
        {"!GaldAppend f @a;b@ $V$", false, false, "!GaldAppend", "f @a;b@ $V$", "f @a;b@ v", 4},
    };
    const VariableLookup lookup = [](const std::string& name, std::string& value) {
        value = "v";
        return name == "V";
    };
    for (const BangLineCase& c : cases) {
        const Bang bang = ReadBang(c.line, c.scriptLine, c.raw, lookup);
        const std::string where = std::string(c.line) + (c.scriptLine ? " (script)" : "") + (c.raw ? " (raw)" : "");
        EXPECT_EQ(bang.command, c.command) << where;
        EXPECT_EQ(bang.written, c.written) << where;
        EXPECT_EQ(bang.arguments, c.arguments) << where;
        EXPECT_EQ(bang.expansion.text, c.arguments) << where;
        ASSERT_EQ(bang.findings.size(), c.cutFoundAt == none ? 0U : 1U) << where;
        if (c.cutFoundAt != none) {
            EXPECT_EQ(bang.findings[0].at, c.cutFoundAt) << where;
            EXPECT_EQ(bang.findings[0].check, "shell-comment") << where;
        }
    }
}

struct ExpansionCase {
    const char* text;
    const char* expanded;
    std::vector<std::size_t> origin;  // empty: not looked at
    std::vector<std::size_t> unclosed;
    std::vector<std::string> undefined;
    std::vector<std::size_t> undefinedAt{};
};

TEST(ShellReading, VariablesAreExpandedAsTheShellDoes)
{
    const VariableLookup lookup = [](const std::string& name, std::string& value) {
        static const std::map<std::string, std::string> defined = {
            {"W", "640"}, {"Dir", "C:\\T\\"}, {"File", "$Dir$a.rc"}, {"Self", "<$Self$>"}, {"Empty", ""},
            {"Lost", "$Nowhere$b.rc"}};
        const auto found = defined.find(name);
        if (found == defined.end()) {
            return false;
        }
        value = found->second;
        return true;
    };
    const ExpansionCase cases[] = {
        {"a $W$ b", "a 640 b", {0, 1, 2, 2, 2, 5, 6}, {}, {}},
        {"$$5", "$5", {0, 2}, {}, {}},
        {"x$Nowhere$y", "xy", {0, 10}, {}, {"Nowhere"}, {1}},
        {"$A$ $W$ $B$", " 640 ", {}, {}, {"A", "B"}, {0, 8}},
        {"x $Lost$", "x b.rc", {}, {}, {"Nowhere"}, {2}},  // in a value: at the "$" of the variable that holds it
        {"cost $5 each", "cost ", {}, {5}, {}},
        {"$W$$", "640", {}, {3}, {}},                      // the last "$" opens nothing that closes
        {"$File$", "C:\\T\\a.rc", {0, 0, 0, 0, 0, 0, 0, 0, 0}, {}, {}},  // a value's own variables, all at its "$"
        {"$Empty$x", "x", {7}, {}, {}},                    // defined, and empty: not undefined
        {"", "", {}, {}, {}},
    };
    for (const ExpansionCase& c : cases) {
        const Expansion e = ExpandVariables(c.text, lookup);
        EXPECT_EQ(e.text, c.expanded) << c.text;
        if (!c.origin.empty()) {
            std::vector<std::size_t> origin;
            for (std::size_t pos = 0; pos < e.text.size(); ++pos) {
                origin.push_back(e.Origin(pos));
            }
            EXPECT_EQ(origin, c.origin) << c.text;
        }
        EXPECT_EQ(e.unclosed, c.unclosed) << c.text;
        EXPECT_EQ(e.undefined, c.undefined) << c.text;
        EXPECT_EQ(e.undefinedAt, c.undefinedAt) << c.text;
    }
    // A long text with a variable in it takes a stretch per piece, not an
    // entry per byte.
    const std::string lots(1 << 20, 'a');
    const Expansion big = ExpandVariables(lots + "$W$" + lots + "$$", lookup);
    EXPECT_EQ(big.text, lots + "640" + lots + "$");
    EXPECT_EQ(big.runs.size(), 3u);
    EXPECT_EQ(big.Origin(lots.size() + 4), lots.size() + 4);
    EXPECT_EQ(big.Origin(big.text.size() - 1), 2 * lots.size() + 3);
    // A variable that names itself ends after a few levels instead of
    // running away.
    const Expansion self = ExpandVariables("$Self$", lookup);
    EXPECT_EQ(self.text.substr(0, 8), "<<<<<<<<");
    EXPECT_LT(self.text.size(), 40u);
}

} // namespace
