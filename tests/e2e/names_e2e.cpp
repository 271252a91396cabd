// Names as users on Windows have them: a folder whose name the ANSI code
// page cannot hold (the shell passes names in that code page), reached
// from inside, through its parent, and by the short names the system
// gives; paths longer than MAX_PATH; one file reached by several names at
// once. Every bang on such a name is done at once, and a name that cannot
// be opened is refused at once.
#include "tests/e2e/e2e.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// One character outside code page 1252, as the test writes it (UTF-8);
// under wine the folder's name holds that character.
const std::string FOLDER = "\xD0\x96" "d";
const std::string FILE_NAME = "f.rc";
const std::string OTHER_FILE = "\xD0\x96" "f.rc";

const std::string CONTENT = "a\r\nx 1\r\ny 1\r\nwidth 3\r\n";
// CONTENT after the bangs below, in their order.
const std::string EDITED = "a\r\nb\r\ny 2\r\nWidth \"20\"\r\nz\r\n";

struct Bang {
    const char* command;
    const char* rest;
    // Whether a file it cannot open gets a box (a search text found
    // nowhere, a line not added).
    bool warnsWhenUnopened;
};

const Bang BANGS[] = {
    {"!GaldDelete", " ^x", false},        {"!GaldReplace", " ^y @y 2@", true}, {"!GaldInsertAfter", " ^a b", true},
    {"!GaldSaveEvar", " Width 20", true}, {"!GaldAppend", " z", true},
};

// A bang's time beyond that of the boxes it shows: under wine the first
// box of a process alone takes about two seconds.
constexpr double LONGEST_BANG_S = 2.0;

class NamesTest : public GaldricTest {
protected:
    // The full name of a file of the test's folder in its short form, as
    // the system under wine gives it.
    // The tool is asked again a few times: wine has been seen to answer
    // "not found" (error 2) now and then for a folder the test made a
    // moment before on the Unix side. The tool runs none of our code.
    static std::string ShortName(const std::string& name)
    {
        const auto [wine, tool] = WindowsTool("short_name.exe");
        const std::string command = wine + " '" + tool + "' '" + name + "'";
        constexpr int ATTEMPTS = 3;
        std::string out;
        int status = -1;
        for (int attempt = 0; attempt < ATTEMPTS && status != 0; ++attempt) {
            out.clear();
            if (std::FILE* pipe = popen(command.c_str(), "r")) {
                char buffer[512];
                while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
                    out += buffer;
                }
                status = pclose(pipe);
            }
        }
        EXPECT_EQ(status, 0) << out;
        while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) {
            out.pop_back();
        }
        return out;
    }

    // The full name of a file or folder of the test's folder as the
    // program is given it: under wine through drive Z:, which is /.
    std::string FullName(const std::string& name) const
    {
        std::string full = folder + "/" + name;
        if (UnderWine()) {
            for (char& c : full) {
                c = c == '/' ? '\\' : c;
            }
            full = "Z:" + full;
        }
        return full;
    }

    // Makes the folder top of the test's folder and folders below it so
    // that FullName(result) has exactly length characters, and returns
    // result: the folders and leaf.
    std::string PathOfLength(std::size_t length, const std::string& top, const std::string& leaf)
    {
        constexpr std::size_t LONGEST_FOLDER = 100;
        EXPECT_EQ(mkdir(top.c_str(), 0755), 0) << top;
        std::string below = top + "/";
        const std::size_t least = FullName(below + leaf).size();
        EXPECT_GT(length, least + 1);
        // Each folder takes its name and one separator.
        for (std::size_t left = length - least; left > 0;) {
            // Not a folder of one character last: a separator needs a name.
            std::size_t name = std::min(left - 1, LONGEST_FOLDER);
            if (left - 1 - name == 1) {
                --name;
            }
            below += std::string(name, static_cast<char>('a' + below.size() % 26)) + "/";
            EXPECT_EQ(mkdir(below.c_str(), 0755), 0) << below;
            left -= name + 1;
        }
        return below + leaf;
    }
};

TEST_F(NamesTest, EveryBangOnAFolderNamedOutsideTheCodePageIsDoneAtOnce)
{
    ASSERT_EQ(mkdir(FOLDER.c_str(), 0755), 0);
    WriteFile(FOLDER + "/" + FILE_NAME, "");
    WriteFile(FOLDER + "/" + OTHER_FILE, "");
    const bool wine = UnderWine();
    const std::string shortFolder = wine ? ShortName(FOLDER) : "";
    const std::string shortOther = wine ? ShortName(FOLDER + "/" + OTHER_FILE) : "";
    const std::string shortLeaf = shortFolder.substr(shortFolder.rfind('\\') + 1);
    struct Case {
        const char* label;
        std::string file;  // as the test reaches it
        std::string name;  // as the bang is given it, run in FOLDER
        bool opens;
    };
    const Case cases[] = {
        {"in the folder itself", FILE_NAME, FILE_NAME, true},
        {"from the parent, by the folder's short name", FILE_NAME,
         wine ? "..\\" + shortLeaf + "\\" + FILE_NAME : "../" + FOLDER + "/" + FILE_NAME, true},
        {"a full name through the folder's short name", FILE_NAME,
         wine ? shortFolder + "\\" + FILE_NAME : folder + "/" + FOLDER + "/" + FILE_NAME, true},
        {"a file named outside the code page, by its short name", OTHER_FILE,
         wine ? shortOther : OTHER_FILE, true},
        {"a name that cannot be opened", "", wine ? "..\\?d\\" + FILE_NAME : "../?d/" + FILE_NAME, false},
    };
    RunOptions options;
    options.startIn = FOLDER;
    // What a box costs here: a bang that shows one on a name that plainly
    // leads nowhere.
    const auto boxStart = std::chrono::steady_clock::now();
    ASSERT_EQ(Run({"!GaldReplace", "missing.rc a b"}, options).boxes.size(), 1u);
    const std::chrono::duration<double> boxCost = std::chrono::steady_clock::now() - boxStart;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.label) + ": " + c.name);
        if (c.opens) {
            WriteFile(FOLDER + "/" + c.file, CONTENT);
        }
        for (const Bang& bang : BANGS) {
            SCOPED_TRACE(bang.command);
            const auto start = std::chrono::steady_clock::now();
            const GaldricRun run = Run({bang.command, c.name + bang.rest}, options);
            const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
            EXPECT_LT(took.count(), LONGEST_BANG_S + (run.boxes.empty() ? 0 : boxCost.count()));
            if (c.opens) {
                EXPECT_EQ(run.status, 0) << run.err;
                EXPECT_TRUE(run.boxes.empty()) << run.err;
                continue;
            }
            EXPECT_EQ(run.boxes.size(), bang.warnsWhenUnopened ? 1u : 0u) << run.err;
            for (const Box& box : run.boxes) {
                EXPECT_EQ(box.text.find("is in use"), std::string::npos) << box.text;
            }
            if (bang.command == std::string("!GaldAppend") && !run.boxes.empty()) {
                EXPECT_NE(ReasonIn(run.boxes[0].text, "The line couldn't be added to the file\n\n" + c.name), "")
                    << run.boxes[0].text;
            }
        }
        if (c.opens) {
            EXPECT_EQ(ReadFile(FOLDER + "/" + c.file), EDITED);
        }
    }
    EXPECT_EQ(Entries(FOLDER), (std::vector<std::string>{FILE_NAME, OTHER_FILE}));
}

// Paths from just below MAX_PATH to well beyond it, as given and in the
// "\\?\" form: every bang edits such a file as it does one of a short
// path.
TEST_F(NamesTest, EveryBangEditsAFileOfAPathBeyondMaxPathAsOneOfAShortPath)
{
    struct Case {
        std::size_t length;
        bool verbatim;  // in the "\\?\" form (wine only)
    };
    const Case cases[] = {{259, false}, {260, false}, {261, false}, {300, false}, {259, true}, {300, true}};
    for (const Case& c : cases) {
        if (c.verbatim && !UnderWine()) {
            continue;
        }
        const std::string top = std::to_string(c.length) + (c.verbatim ? "v" : "");
        const std::string below = PathOfLength(c.length, top, FILE_NAME);
        const std::string name = (c.verbatim ? "\\\\?\\" : "") + FullName(below);
        SCOPED_TRACE(std::to_string(c.length) + " characters: " + name);
        ASSERT_EQ(FullName(below).size(), c.length);
        WriteFile(below, CONTENT);
        for (const Bang& bang : BANGS) {
            SCOPED_TRACE(bang.command);
            const GaldricRun run = Run({bang.command, name + bang.rest});
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_TRUE(run.boxes.empty()) << (run.boxes.empty() ? "" : run.boxes[0].text);
        }
        EXPECT_EQ(ReadFile(below), EDITED);
        const std::string in = below.substr(0, below.rfind('/'));
        EXPECT_EQ(Entries(in), std::vector<std::string>{FILE_NAME});
    }
}

// Four programs edit one file at once, each through another of its names:
// under wine its long name, its short (8.3) name, its "\\?\" form and a
// drive that leads to its folder; natively its full name, a relative one,
// one through a link to its folder and one through "..". They follow each
// other: every bang is done, none is refused.
TEST_F(NamesTest, ProgramsThatNameOneFileEachTheirOwnWayFollowEachOther)
{
    constexpr int NAMES = 4;
    constexpr int BANGS_EACH = 8;
    const std::string leaf = "a-long-theme-name.rc";
    std::string content;
    std::string edited;
    for (int i = 0; i < NAMES; ++i) {
        for (int j = 0; j < BANGS_EACH; ++j) {
            const std::string key = "q" + std::to_string(i) + std::to_string(j);
            content += key + " = old\r\n";
            edited += key + " = new\r\n";
        }
    }
    WriteFile(leaf, content);
    std::string names[NAMES];
    std::string drive;
    if (UnderWine()) {
        // A drive of wine's is a link in the prefix's dosdevices folder.
        const char* prefix = std::getenv("WINEPREFIX");
        const std::string devices =
            std::string(prefix != nullptr ? prefix : std::string(std::getenv("HOME")) + "/.wine") + "/dosdevices/";
        for (char letter = 'y'; letter > 'd' && drive.empty(); --letter) {
            const std::string link = devices + letter + ":";
            if (symlink(folder.c_str(), link.c_str()) == 0) {
                drive = link;
                names[3] = std::string(1, letter) + ":\\" + leaf;
            }
        }
        ASSERT_FALSE(drive.empty());
        names[0] = FullName(leaf);
        names[1] = ShortName(leaf);
        names[2] = "\\\\?\\" + FullName(leaf);
    } else {
        ASSERT_EQ(symlink(".", "here"), 0);
        names[0] = FullName(leaf);
        names[1] = leaf;
        names[2] = "here/" + leaf;
        names[3] = "../" + folder.substr(folder.rfind('/') + 1) + "/" + leaf;
    }
    std::vector<std::vector<std::string>> runs;
    for (int i = 0; i < NAMES; ++i) {
        std::string script;
        for (int j = 0; j < BANGS_EACH; ++j) {
            script += "!GaldReplaceAll " + names[i] + " ^(q" + std::to_string(i) + std::to_string(j) + ") @\\1 = new@\n";
        }
        const std::string scriptName = "bangs" + std::to_string(i) + ".txt";
        WriteFile(scriptName, script);
        runs.push_back({"--script", scriptName});
    }
    const std::vector<GaldricRun> done = RunTogether(runs);
    if (!drive.empty()) {
        unlink(drive.c_str());
    }
    for (int i = 0; i < NAMES; ++i) {
        SCOPED_TRACE(names[i]);
        EXPECT_EQ(done[i].status, 0) << done[i].err;
        EXPECT_TRUE(done[i].boxes.empty()) << (done[i].boxes.empty() ? "" : done[i].boxes[0].text);
    }
    EXPECT_EQ(ReadFile(leaf), edited);
}

} // namespace
