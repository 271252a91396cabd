// Another program writing a file while a bang edits it. An editor's rule:
// the save notices that the file changed since it was read, and then reads
// it again and runs the bang on what the other program left; if the bang
// asked the user, or the file keeps changing, it warns and leaves the file
// to the other program. Either way no line the other program wrote is
// lost without a word. On Windows a program may also hold the file open
// for writing across the edit: the bang waits for it to close the file,
// as for any program that holds it, and warns when it does not.
#include "tests/e2e/e2e.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr int LINES = 35000;  // 2 MB of 57-byte lines
constexpr int BANGS = 40;     // per row, each on a prefix of its own
constexpr char WRITTEN[] = ".written";
constexpr char STOP[] = ".stop";
// The numbers of a creating writer's lines that went into a file that had
// lost its name by the time it looked, one a line.
constexpr char LATE[] = ".late";

std::string Original()
{
    std::string text;
    char line[80];
    for (int i = 0; i < LINES; ++i) {
        std::snprintf(line, sizeof line, "k%05d = a value that pads this line out to about sixty\r\n", i);
        text += line;
    }
    return text;
}

// The prefix of the lines bang i works on: "k100" .. "k139", 100 lines each.
std::string Prefix(int i)
{
    return "k" + std::to_string(100 + i);
}

enum class Kind { ReplaceAll, DeleteAll, InsertAfter };

std::string Bang(Kind kind, int i)
{
    switch (kind) {
    case Kind::ReplaceAll: return "!GaldReplaceAll f.rc ^(" + Prefix(i) + "..) @\\1 = done@\n";
    case Kind::DeleteAll: return "!GaldDeleteAll f.rc ^" + Prefix(i) + "\n";
    case Kind::InsertAfter: return "!GaldInsertAfter f.rc ^" + Prefix(i) + "50 @inserted " + std::to_string(i) + "@\n";
    }
    return "";
}

// What the first `bangs` bangs of a kind make of the original, worked out
// line by line here.
std::string Edited(Kind kind, int bangs)
{
    std::istringstream lines(Original());
    std::string out;
    for (std::string line; std::getline(lines, line);) {
        const int number = std::stoi(line.substr(1, 5));
        const int i = number / 100 - 100;
        if (number < 10000 || i >= bangs) {
            out += line + "\n";
        } else if (kind == Kind::ReplaceAll) {
            out += line.substr(0, 6) + " = done\r\n";
        } else if (kind == Kind::InsertAfter) {
            out += line + "\n";
            if (number % 100 == 50) {
                out += "inserted " + std::to_string(i) + "\r\n";
            }
        }
    }
    return out;
}

// Another program: appends "writer N" lines to f.rc, opening and closing
// the file for each, pauseMs apart, until it wrote count lines or finds
// the STOP file; then tells how many it wrote in WRITTEN. On Windows the
// name leads nowhere for the moment in which ReplaceFile moves the former
// file aside and the new one in; the writer tries again then. One that
// creates a missing file, as most loggers do, makes a new file there
// instead, and it logs its next line as soon as it finds the name missing,
// as a logger whose line falls into that moment would.
pid_t StartWriter(int count, int pauseMs, bool creates = false)
{
    const pid_t child = fork();
    if (child != 0) {
        return child;
    }
    int written = 0;
    for (; written != count && access(STOP, F_OK) != 0; ++written) {
        // Made before the file is opened: a write that comes after the
        // bang's rename goes to the replaced file, which no edit can see.
        const std::string line = "writer " + std::to_string(written) + "\r\n";
        int fd = open("f.rc", O_WRONLY | O_APPEND | (creates ? O_CREAT : 0), 0644);
        for (int tries = 0; fd < 0 && errno == ENOENT && tries < 1000; ++tries) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            fd = open("f.rc", O_WRONLY | O_APPEND);
        }
        struct stat opened;
        if (fd < 0 || write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size()) ||
            fstat(fd, &opened) != 0 || close(fd) != 0) {
            _exit(1);
        }
        // A line written into a file that a rename had taken the name from
        // (by the time the writer looks) reaches the new content only if
        // the edit is still running.
        struct stat named;
        if (creates && (stat("f.rc", &named) != 0 || named.st_ino != opened.st_ino || named.st_dev != opened.st_dev)) {
            std::ofstream(LATE, std::ios::app) << written << "\n";
        }
        const auto next = std::chrono::steady_clock::now() + std::chrono::milliseconds(pauseMs);
        while (std::chrono::steady_clock::now() < next && !(creates && access("f.rc", F_OK) != 0)) {
            std::this_thread::sleep_for(std::chrono::microseconds(creates ? 50 : 1000));
        }
    }
    std::ofstream(WRITTEN) << written;
    _exit(0);
}

// An editor that saves f.rc by rename: its new file (the file as it is
// now, and "editor 0") is ready before the bang starts, and takes the
// name the moment a bang holds the file's lock, as editors save. Tells 1
// in WRITTEN.
pid_t StartEditor()
{
    {
        std::ifstream in("f.rc", std::ios::binary);
        std::ofstream("f.rc.saving", std::ios::binary)
            << std::string(std::istreambuf_iterator<char>(in), {}) + "editor 0\r\n";
    }
    const pid_t child = fork();
    if (child != 0) {
        return child;
    }
    for (int waited = 0; access(STOP, F_OK) != 0 && waited < 30000; ++waited) {
        const int fd = open("f.rc", O_RDONLY);
        const bool held = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
        if (fd >= 0) {
            close(fd);
        }
        if (held) {
            if (std::rename("f.rc.saving", "f.rc") != 0) {
                _exit(1);
            }
            std::ofstream(WRITTEN) << 1;
            _exit(0);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    _exit(1);
}

std::string WriterLines(const char* who, int count)
{
    std::string lines;
    for (int i = 0; i < count; ++i) {
        lines += who + (" " + std::to_string(i)) + "\r\n";
    }
    return lines;
}

// The numbers of the lines of who that content lacks, for a message.
std::string Missing(const std::string& content, const char* who, int count)
{
    std::string missing;
    for (int i = 0; i < count; ++i) {
        if (content.find(who + (" " + std::to_string(i)) + "\r\n") == std::string::npos) {
            missing += " " + std::to_string(i);
        }
    }
    return missing;
}

class OtherWritersTest : public GaldricTest {
protected:
    // A Windows program that holds f.rc open for appending with full
    // sharing while it adds count "holder N" lines pauseMs apart
    // (hold_append.exe, built beside galdric.exe); started once it holds
    // the file.
    static pid_t StartHolder(int count, int pauseMs)
    {
        const auto [wine, tool] = WindowsTool("hold_append.exe");
        const pid_t child = fork();
        if (child == 0) {
            const std::string counted = std::to_string(count);
            const std::string paused = std::to_string(pauseMs);
            execlp(wine.c_str(), wine.c_str(), tool.c_str(), "f.rc", counted.c_str(), paused.c_str(), nullptr);
            _exit(127);
        }
        for (int waited = 0; access("f.rc.ready", F_OK) != 0 && waited < 30000; waited += 10) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::remove("f.rc.ready");
        return child;
    }

    // A Windows program that logs to f.rc the ordinary way: open, append
    // a "writer N" line, close, pauseMs apart and as soon as it finds the
    // name missing, until STOP exists (log_lines.exe, built beside
    // galdric.exe); started once it has written its first line.
    static pid_t StartLogger(int pauseMs)
    {
        const auto [wine, tool] = WindowsTool("log_lines.exe");
        const pid_t child = fork();
        if (child == 0) {
            const std::string paused = std::to_string(pauseMs);
            execlp(wine.c_str(), wine.c_str(), tool.c_str(), "f.rc", paused.c_str(), STOP, WRITTEN, nullptr);
            _exit(127);
        }
        for (int waited = 0; access("f.rc.ready", F_OK) != 0 && waited < 30000; waited += 10) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::remove("f.rc.ready");
        return child;
    }

    // What one bang of a script takes on f.rc as it is (the time of a
    // script of 11 bangs less that of one), so that a writer's pace fits
    // this machine; linked: with a second name f2.rc, which has it written
    // in place.
    int BangMs(bool linked = false)
    {
        const auto scriptMs = [this, linked](int bangs) {
            std::remove("f2.rc");
            if (linked) {
                EXPECT_EQ(link("f.rc", "f2.rc"), 0);
            }
            std::string script;
            for (int i = 0; i < bangs; ++i) {
                script += "!GaldDeleteAll f.rc ^nothing\n";
            }
            WriteFile("bangs.txt", script);
            const auto start = std::chrono::steady_clock::now();
            EXPECT_EQ(Run({"--script", "bangs.txt"}).status, 0);
            return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
                .count();
        };
        return std::max(1, static_cast<int>((scriptMs(11) - scriptMs(1)) / 10));
    }

    // Waits for the writer and returns how many lines it wrote.
    int Finish(pid_t writer)
    {
        WriteFile(STOP, "");
        int status = -1;
        EXPECT_EQ(waitpid(writer, &status, 0), writer);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the writer failed";
        int written = -1;
        std::ifstream(WRITTEN) >> written;
        std::remove(STOP);
        std::remove(WRITTEN);
        return written;
    }
};

TEST_F(OtherWritersTest, NoLineAnotherProgramWritesDuringAnEditIsLostWithoutAWord)
{
    // A line every other bang leaves most runs of a bang untouched, so
    // that a bang run again on the writer's line gets through.
    WriteFile("f.rc", Original());
    const int bangMs = BangMs();
    const int nowAndThenMs = 2 * bangMs;
    // A file with a second name is written in place, with its copy in the
    // journal first: a bang takes longer.
    const int inPlaceBangMs = BangMs(true);
    // Now and then for such a bang is less often: it is run again at most
    // 5 times, and each of its runs is longer.
    const int inPlaceNowAndThenMs = 6 * inPlaceBangMs;

    const std::string notSaved = "The changes couldn't be saved to the file\n\nf.rc\n\n";
    const std::string changedMeanwhile = notSaved + "Another program changed the file while the command ran.\n\n"
                                                    "The file was left as that program left it.";
    const std::string heldForWriting = "The file\n\nf.rc\n\nis in use and couldn't be edited:\n\n"
                                       "Another program has the file open for writing.\n\n"
                                       "The file was left as it was.";
    struct Case {
        const char* name;
        Kind kind;
        int bangs;
        int pauseMs;  // between the writer's lines
        // Empty: the bangs are applied; else the warning that says why not.
        std::string warning;
        // Windows only: the writer holds the file open (hold_append.exe)
        // for this many lines instead of opening it for each line.
        int heldLines = 0;
        // The file has a second name, so that it is written in place.
        bool linked = false;
        // The other program is an editor that saves by rename (StartEditor).
        bool editor = false;
    };
    // A holder of 10 lines closes the file within the wait, one of 13
    // seconds holds it beyond.
    const Case cases[] = {
        {"ReplaceAll with a line now and then", Kind::ReplaceAll, BANGS, nowAndThenMs, ""},
        {"DeleteAll with a line now and then", Kind::DeleteAll, BANGS, nowAndThenMs, ""},
        {"InsertAfter with a line now and then", Kind::InsertAfter, BANGS, nowAndThenMs, ""},
        {"ReplaceAll while the file keeps changing", Kind::ReplaceAll, 1, 1, changedMeanwhile},
        {"ReplaceAll while a program holds the file open for a while", Kind::ReplaceAll, 1, 300, "", 10},
        {"DeleteAll while a program holds the file open beyond the wait", Kind::DeleteAll, 1, 1000, heldForWriting,
         13},
        {"ReplaceAll written in place with a line now and then", Kind::ReplaceAll, BANGS, inPlaceNowAndThenMs, "", 0,
         true},
        {"InsertAfter written in place with a line now and then", Kind::InsertAfter, BANGS, inPlaceNowAndThenMs, "",
         0, true},
        {"ReplaceAll while an editor saves by rename", Kind::ReplaceAll, 1, 0, "", 0, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool holds = c.heldLines > 0;
        if ((holds && !UnderWine()) || (c.editor && UnderWine())) {
            // POSIX cannot tell that another program holds a file open,
            // and the editor looks for the lock as POSIX takes it.
            continue;
        }
        const bool applied = c.warning.empty();
        WriteFile("f.rc", Original());
        std::remove("f2.rc");
        if (c.linked) {
            ASSERT_EQ(link("f.rc", "f2.rc"), 0);
        }
        std::string script;
        for (int i = 0; i < c.bangs; ++i) {
            script += Bang(c.kind, i);
        }
        WriteFile("bangs.txt", script);
        // The writer begins first and, now and then, goes on past the last
        // bang, so that every bang meets it.
        const pid_t writer = holds      ? StartHolder(c.heldLines, c.pauseMs)
                             : c.editor ? StartEditor()
                                        : StartWriter(applied ? c.bangs * (c.linked ? inPlaceBangMs : bangMs) / c.pauseMs + 4 : -1,
                                                      c.pauseMs);
        const GaldricRun run = Run({"--script", "bangs.txt"});
        const int finished = Finish(writer);
        const int written = holds ? c.heldLines : finished;
        const char* who = holds ? "holder" : c.editor ? "editor" : "writer";
        std::printf("  %s: %d lines written\n", c.name, written);
        const std::string content = ReadFile("f.rc");
        const std::string expected = (applied ? Edited(c.kind, c.bangs) : Original()) + WriterLines(who, written);
        EXPECT_EQ(content.size(), expected.size());
        EXPECT_TRUE(content == expected) << "the writer's lines missing:" << Missing(content, who, written);
        if (applied) {
            EXPECT_EQ(run.status, 0) << run.err;
            EXPECT_TRUE(run.boxes.empty()) << run.err;
        } else {
            ASSERT_EQ(run.boxes.size(), 1u) << run.err;
            EXPECT_EQ(run.boxes[0].text, c.warning);
        }
    }
}

// A program that logs the ordinary way opens the file for each line and
// creates it when it is missing. On Windows a replacement leaves the name
// without a file for a moment, in which such a logger makes a new file of
// its own there; nothing the file held, nothing the logger wrote and no
// bang's change may be lost. The file is small, as theme files are, so
// that the renames come thick.
TEST_F(OtherWritersTest, ALoggerThatOpensTheFileForEachLineLosesNothingToBangsThatRename)
{
    constexpr int PREFIXES = 100;
    constexpr int ROUNDS = 2;
    std::string original;
    for (int i = 0; i < PREFIXES; ++i) {
        char line[32];
        std::snprintf(line, sizeof line, "p%03d = old\r\n", i);
        original += line;
    }
    // A line every three bangs on this machine lets most bangs through
    // without a write between their reading and their rename; the
    // logger's lines in the moment of each rename come on top.
    WriteFile("f.rc", original);
    const int loggerPauseMs = 3 * BangMs();
    const auto bang = [](int i) {
        char text[64];
        std::snprintf(text, sizeof text, "!GaldReplaceAll f.rc ^(p%03d) @\\1 = new@\n", i);
        return std::string(text);
    };
    // The warnings of a bang that leaves the file to the logger.
    const std::string notSaved = "The changes couldn't be saved to the file\n\nf.rc\n\n";
    const std::vector<std::string> leftToTheLogger = {
        notSaved + "Another program changed the file while the command ran.\n\n"
                   "The file was left as that program left it.",
        notSaved + "Another program has the file open for writing.\n\nThe file was left as it was."};
    struct Case {
        const char* name;
        // Galdric runs of one bang each, or one run of all the bangs.
        bool singleBangs;
        int bangs;
        // The logger is a Windows program (log_lines.exe), not one of the
        // system the test runs on.
        bool windowsLogger;
    };
    const Case cases[] = {
        {"single bangs beside a logger of this system", true, 10, false},
        {"a run of 100 bangs beside a logger of this system", false, 100, false},
        {"single bangs beside a Windows logger", true, 10, true},
        {"a run of 100 bangs beside a Windows logger", false, 100, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.windowsLogger && !UnderWine()) {
            continue;
        }
        int wiped = 0;
        int linesLost = 0;
        int lateLost = 0;
        int applied = 0;
        int warned = 0;
        for (int round = 0; round < ROUNDS; ++round) {
            SCOPED_TRACE("round " + std::to_string(round));
            WriteFile("f.rc", original);
            const pid_t logger = c.windowsLogger ? StartLogger(loggerPauseMs) : StartWriter(-1, loggerPauseMs, true);
            std::vector<GaldricRun> runs;
            if (c.singleBangs) {
                for (int i = 0; i < c.bangs; ++i) {
                    WriteFile("bangs.txt", bang(i));
                    runs.push_back(Run({"--script", "bangs.txt"}));
                }
            } else {
                std::string script;
                for (int i = 0; i < c.bangs; ++i) {
                    script += bang(i);
                }
                WriteFile("bangs.txt", script);
                runs.push_back(Run({"--script", "bangs.txt"}));
            }
            const int written = Finish(logger);
            ASSERT_GE(written, 0);
            const std::string content = ReadFile("f.rc");
            // The file's own lines, each as its bang left it, come first;
            // the logger's lines follow, each once and in order.
            std::string expected;
            int changedHere = 0;
            for (int i = 0; i < PREFIXES; ++i) {
                char line[32];
                std::snprintf(line, sizeof line, "p%03d = new\r\n", i);
                const bool changed = content.find(line) != std::string::npos;
                changedHere += changed;
                expected += changed ? line : original.substr(static_cast<std::size_t>(i) * 12, 12);
            }
            // A line the logger wrote into the replaced file after the edit
            // that replaced it ended is beyond any edit's reach: such a
            // line may be missing, every other one must be there.
            std::set<int> late;
            std::ifstream lateLines(LATE);
            for (int number; lateLines >> number;) {
                late.insert(number);
            }
            lateLines.close();
            std::remove(LATE);
            for (int i = 0; i < written; ++i) {
                const std::string line = "writer " + std::to_string(i) + "\r\n";
                if (late.count(i) == 0 || content.find(line) != std::string::npos) {
                    expected += line;
                } else {
                    ++lateLost;
                }
            }
            wiped += content.find("p000 = ") == std::string::npos;
            const std::string missing = Missing(content, "writer", written);
            linesLost += static_cast<int>(std::count(missing.begin(), missing.end(), ' '));
            EXPECT_TRUE(content == expected) << "the logger's lines missing:" << missing.substr(0, 200)
                                             << "\ncontent:\n"
                                             << content.substr(0, 400);
            // Every bang that did not warn made its change.
            std::size_t boxes = 0;
            for (const GaldricRun& run : runs) {
                for (const Box& box : run.boxes) {
                    EXPECT_NE(std::find(leftToTheLogger.begin(), leftToTheLogger.end(), box.text),
                              leftToTheLogger.end())
                        << box.text;
                }
                boxes += run.boxes.size();
            }
            EXPECT_EQ(static_cast<std::size_t>(c.bangs - changedHere), boxes);
            applied += changedHere;
            warned += static_cast<int>(boxes);
            EXPECT_EQ(Entries(), (std::vector<std::string>{"bangs.txt", "f.rc"}));
        }
        std::printf("  %s: %d rounds, the file's lines lost in %d, logger lines lost %d (written after their "
                    "file was replaced: %d), bangs applied %d, warned %d\n",
                    c.name, ROUNDS, wiped, linesLost, lateLost, applied, warned);
        std::fflush(stdout);
    }
}

} // namespace
