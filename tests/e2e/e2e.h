// Runs the real galdric program, natively or under wine, in a temporary
// folder of its own for each test, as a user would from a terminal.
//
// GALDRIC_E2E_COMMAND names the program to run (words separated by
// blanks, e.g. "wine /path/galdric.exe"); without it the native galdric
// built beside these tests runs. GALDRIC_E2E_CHECK_COMMAND names the
// checker the same way (the native galdric-check without it). GALDRIC_E2E_WINE=1 says the program runs
// under wine, where a session without a display stands for one without a
// desktop.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

struct Box {
    std::string title;
    std::string style;
    std::string text;
    std::string answer;
    bool unanswered = false;  // a question the run left without an answer
};

struct GaldricRun {
    int status = -1;
    std::string out;
    std::string err;
    std::vector<Box> boxes;
};

struct RunOptions {
    std::string input;       // standard input
    bool noDesktop = false;  // no window can be created
    // A limit on the program's address space in bytes (0: none); only a
    // native program can be held to it, wine needs more than it runs.
    unsigned long long addressSpace = 0;
    // A limit on the size of the files the program writes (0: none).
    unsigned long long fileSize = 0;
    // Variables set for the program alone, such as TMPDIR.
    std::vector<std::pair<std::string, std::string>> environment{};
    // The folder the program starts in, relative to the test's (empty: the test's).
    std::string startIn{};
    // Standard output is a pipe that nobody reads any more: every write to
    // it fails.
    bool closedOutput = false;
    // Runs the checker, galdric-check, with the arguments alone, instead of
    // galdric.
    bool checker = false;
};

// The system's reason in a warning of the form head, "\n\n", reason,
// "\n\nThe file was left as it was.": the words differ between systems
// (and wine has its own), the form does not. Empty when text is not of
// that form.
std::string ReasonIn(const std::string& text, const std::string& head);

class GaldricTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs galdric with --batch and a box log in front of args, so a box
    // never waits for a user.
    GaldricRun Run(const std::vector<std::string>& args, const RunOptions& options = {});
    // Several runs of galdric at once, each with its own arguments.
    std::vector<GaldricRun> RunTogether(const std::vector<std::vector<std::string>>& runs,
                                        const RunOptions& options = {});

    // Files in the test's folder, read and written byte for byte.
    void WriteFile(const std::string& name, const std::string& bytes);
    std::string ReadFile(const std::string& name);
    bool Exists(const std::string& name);
    // The file names in a folder (by default the test's), sorted, without
    // the scratch files of Run.
    std::vector<std::string> Entries(const std::string& where = ".");

    static bool UnderWine();
    // Whether the program is a 32-bit Windows one (GALDRIC_E2E_BITS=32),
    // whose address space no file of a few gigabytes fits in.
    static bool ThirtyTwoBit();
    // The galdric program run (galdric.exe under wine).
    static std::string ProgramPath();
    // Under wine: the wine command and the path of a Windows program built
    // beside galdric.exe (tests/win32), such as "short_name.exe".
    static std::pair<std::string, std::string> WindowsTool(const std::string& name);

    std::string folder;

private:
    std::string previousFolder;
};
