// Names as users on Windows have them: a folder whose name the ANSI code
// page cannot hold (the shell passes names in that code page), reached
// from inside, through its parent, and by the short names the system
// gives. Every bang on such a name is done at once, and a name that cannot
// be opened is refused at once.
#include "tests/e2e/e2e.h"

#include <chrono>
#include <cstdio>
#include <sys/stat.h>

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

} // namespace
