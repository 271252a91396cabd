/*
 * Gives each end-to-end test a scratch folder, starts the program there as child processes and
 * hands back what each one did. Setting up a test makes the folder its working directory, so
 * relative names in the file helpers and in the children mean the same place. A run passes through
 * scratch files: input is written first, the children redirect their streams to files and log
 * their boxes, and after each exit the parent reads these into a result and deletes them. Only one
 * batch of runs can be under way in a folder, since the scratch names are fixed.
 */
#include "tests/e2e/e2e.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <ftw.h>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const std::string BOX_LOG = ".boxes.jsonl";
const std::string OUT_FILE = ".stdout";
const std::string ERR_FILE = ".stderr";
constexpr char IN_FILE[] = ".stdin";

// Blanks always separate words and quotes mean nothing, so a path holding a blank cannot be given.
// At least one word is needed: callers take the first or the last.
std::vector<std::string> ProgramWords(bool checker = false)
{
    const char* command = std::getenv(checker ? "GALDRIC_E2E_CHECK_COMMAND" : "GALDRIC_E2E_COMMAND");
    std::istringstream words(command != nullptr ? command : checker ? GALDRIC_NATIVE_CHECK_EXE : GALDRIC_NATIVE_EXE);
    std::vector<std::string> program;
    for (std::string word; words >> word;) {
        program.push_back(word);
    }
    return program;
}

std::string Slurp(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Reads one JSON string literal starting at pos (at the opening quote);
// \u escapes below 0x100 stand for the byte of that number.
std::string JsonString(const std::string& line, std::size_t& pos)
{
    // On return pos stands just past the closing quote, which lets ReadBoxes carry on from there
    // without taking a quote inside a value for the start of a key.
    std::string value;
    for (++pos; pos < line.size() && line[pos] != '"'; ++pos) {
        if (line[pos] != '\\') {
            value += line[pos];
            continue;
        }
        const char escape = line[++pos];
        switch (escape) {
        case 'n': value += '\n'; break;
        case 'r': value += '\r'; break;
        case 't': value += '\t'; break;
        case 'b': value += '\b'; break;
        case 'f': value += '\f'; break;
        case 'u':
            value += static_cast<char>(std::stoi(line.substr(pos + 1, 4), nullptr, 16));
            pos += 4;
            break;
        default: value += escape;
        }
    }
    ++pos;
    return value;
}

std::vector<Box> ReadBoxes(const std::string& path)
{
    std::vector<Box> boxes;
    std::ifstream log(path, std::ios::binary);
    for (std::string line; std::getline(log, line);) {
        Box box;
        // Each turn takes one key and its value from a flat object: the next quote opens a key,
        // then colon and blanks are skipped. For "unanswered": true} the value ends before the
        // brace and is the word true.
        for (std::size_t pos = 0; (pos = line.find('"', pos)) != std::string::npos;) {
            const std::string key = JsonString(line, pos);
            pos = line.find_first_not_of(": ", pos);
            std::string value;
            if (pos != std::string::npos && line[pos] == '"') {
                value = JsonString(line, pos);
            } else {
                // A literal such as true: up to the next member or the end.
                const std::size_t end = std::min(line.find_first_of(",}", pos), line.size());
                value = line.substr(pos, end - pos);
                pos = end;
            }
            if (key == "title") box.title = value;
            if (key == "style") box.style = value;
            if (key == "text") box.text = value;
            if (key == "answer") box.answer = value;
            if (key == "unanswered") box.unanswered = value == "true";
        }
        boxes.push_back(box);
    }
    return boxes;
}

} // namespace

std::string ReasonIn(const std::string& text, const std::string& head)
{
    const std::string tail = "\n\nThe file was left as it was.";
    const std::size_t from = head.size() + 2;
    // The length is checked first, because the later comparisons count back from the end of text
    // and would wrap round on a shorter one.
    if (text.size() < from + tail.size() || text.compare(0, head.size(), head) != 0 ||
        text.compare(head.size(), 2, "\n\n") != 0 ||
        text.compare(text.size() - tail.size(), tail.size(), tail) != 0) {
        return "";
    }
    const std::string reason = text.substr(from, text.size() - tail.size() - from);
    // A blank line inside the reason means the text has more paragraphs than the form allows, so
    // it counts as no match.
    return reason.find("\n\n") == std::string::npos ? reason : "";
}

std::string GaldricTest::ProgramPath()
{
    return ProgramWords().back();
}

std::pair<std::string, std::string> GaldricTest::WindowsTool(const std::string& name)
{
    const std::vector<std::string> words = ProgramWords();
    // With "wine /b/galdric.exe" the second word is the program, and short_name.exe becomes
    // /b/short_name.exe. A program without a slash leaves the name alone, as rfind's npos plus 1
    // is 0.
    const std::string& program = words.size() > 1 ? words[1] : words[0];
    return {words[0], program.substr(0, program.rfind('/') + 1) + name};
}

bool GaldricTest::UnderWine()
{
    const char* wine = std::getenv("GALDRIC_E2E_WINE");
    return wine != nullptr && std::strcmp(wine, "1") == 0;
}

bool GaldricTest::ThirtyTwoBit()
{
    const char* bits = std::getenv("GALDRIC_E2E_BITS");
    return bits != nullptr && std::strcmp(bits, "32") == 0;
}

void GaldricTest::SetUp()
{
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    previousFolder = cwd;
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr ? base : "/tmp") + "/galdric-e2e-XXXXXX";
    // mkdtemp replaces the X's in the string's own buffer, so pattern holds the real name
    // afterwards.
    ASSERT_NE(mkdtemp(&pattern[0]), nullptr);
    folder = pattern;
    ASSERT_EQ(chdir(folder.c_str()), 0);
}

void GaldricTest::TearDown()
{
    // Leaves the folder before it is deleted, and puts the next test's relative paths back where
    // they started.
    ASSERT_EQ(chdir(previousFolder.c_str()), 0);
    if (!HasFailure()) {
        // FTW_DEPTH visits contents before their folder, which remove needs to find empty.
        // FTW_PHYS removes links themselves instead of following them, such as a test's link back
        // to its own folder.
        nftw(folder.c_str(), [](const char* path, const struct stat*, int, FTW*) { return remove(path); }, 16,
             FTW_DEPTH | FTW_PHYS);
    } else {
        std::fprintf(stderr, "test folder kept: %s\n", folder.c_str());
    }
}

GaldricRun GaldricTest::Run(const std::vector<std::string>& args, const RunOptions& options)
{
    return RunTogether({args}, options).front();
}

std::vector<GaldricRun> GaldricTest::RunTogether(const std::vector<std::vector<std::string>>& runs,
                                                 const RunOptions& options)
{
    WriteFile(IN_FILE, options.input);
    // The box log stays in the test's folder wherever the program starts.
    std::string backToTest;
    // One "../" per folder level: "a/b" gives "../../". This holds for a plain relative path
    // without a trailing slash.
    if (!options.startIn.empty()) {
        backToTest = "../";
        for (const char c : options.startIn) {
            backToTest += c == '/' ? "../" : "";
        }
    }
    std::vector<pid_t> children;
    for (std::size_t i = 0; i < runs.size(); ++i) {
        // The first run has no suffix and the second gets ".1", so runs side by side don't share
        // output files or box logs.
        const std::string tag = i == 0 ? "" : "." + std::to_string(i);
        std::remove((BOX_LOG + tag).c_str());
        std::vector<std::string> argv = ProgramWords(options.checker);
        if (!options.checker) {
            argv.insert(argv.end(), {"--batch", "--box-log", backToTest + BOX_LOG + tag});
        }
        argv.insert(argv.end(), runs[i].begin(), runs[i].end());
        // All children are started before any is waited for, which is what makes the runs overlap.
        const pid_t child = fork();
        if (child == 0) {
            // The streams are opened before the chdir below, so they land in the test's folder
            // whatever startIn says. Each child opens the input itself and so reads it from the
            // start with its own offset.
            const int in = open(IN_FILE, O_RDONLY);
            const int out = open((OUT_FILE + tag).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int err = open((ERR_FILE + tag).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            dup2(in, 0);
            dup2(out, 1);
            dup2(err, 2);
            // A test runner may ignore SIGPIPE, and a child would inherit
            // that: the program must cope with the signal as a shell starts it.
            std::signal(SIGPIPE, SIG_DFL);
            if (options.closedOutput) {
                int ends[2];
                if (pipe(ends) != 0) {
                    _exit(126);
                }
                close(ends[0]);
                // Replaces the output file set up above, so out comes back empty for such a run.
                dup2(ends[1], 1);
            }
            if (options.noDesktop) {
                if (UnderWine()) {
                    unsetenv("DISPLAY");
                } else {
                    setenv("GALDRIC_NO_DESKTOP", "1", 1);
                }
            }
            if (!options.startIn.empty() && chdir(options.startIn.c_str()) != 0) {
                _exit(126);
            }
            // Applied after the desktop setting, so a variable named here wins over it.
            for (const auto& [name, value] : options.environment) {
                setenv(name.c_str(), value.c_str(), 1);
            }
            if (options.addressSpace != 0) {
                const rlimit limit{options.addressSpace, options.addressSpace};
                setrlimit(RLIMIT_AS, &limit);
            }
            // The limit outlives execvp and covers every regular file the program writes,
            // including its redirected output and box log.
            if (options.fileSize != 0) {
                const rlimit limit{options.fileSize, options.fileSize};
                setrlimit(RLIMIT_FSIZE, &limit);
            }
            // execvp wants writable pointers ended by a null. They point into argv's strings,
            // which must stay unchanged until the call.
            std::vector<char*> raw;
            for (std::string& word : argv) {
                raw.push_back(&word[0]);
            }
            raw.push_back(nullptr);
            execvp(raw[0], raw.data());
            // Reached only if execvp failed. _exit skips the exit handlers and buffered output
            // copied from the test runner, which exit would run a second time.
            _exit(127);
        }
        children.push_back(child);
    }
    std::vector<GaldricRun> results;
    for (std::size_t i = 0; i < children.size(); ++i) {
        const std::string tag = i == 0 ? "" : "." + std::to_string(i);
        GaldricRun run;
        int wstatus = 0;
        // Waiting in starting order cannot block a later child, because output goes to files and
        // not to pipes that need a reader.
        EXPECT_EQ(waitpid(children[i], &wstatus, 0), children[i]);
        // A program ended by a signal is reported as a shell would: signal 11 gives 139.
        run.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
        run.out = Slurp(OUT_FILE + tag);
        run.err = Slurp(ERR_FILE + tag);
        run.boxes = ReadBoxes(BOX_LOG + tag);
        for (const std::string& scratch : {OUT_FILE + tag, ERR_FILE + tag, BOX_LOG + tag}) {
            std::remove(scratch.c_str());
        }
        results.push_back(run);
    }
    std::remove(IN_FILE);
    return results;
}

void GaldricTest::WriteFile(const std::string& name, const std::string& bytes)
{
    std::ofstream file(name, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A failed ASSERT leaves only this function; the calling test is marked as failed but goes on.
    ASSERT_TRUE(file.good()) << name;
}

std::string GaldricTest::ReadFile(const std::string& name)
{
    // A missing file fails the test without stopping it, and the result is then an empty string.
    EXPECT_TRUE(Exists(name)) << name;
    return Slurp(name);
}

bool GaldricTest::Exists(const std::string& name)
{
    struct stat info;
    // lstat looks at the name itself, so a link whose target is gone still exists here.
    return lstat(name.c_str(), &info) == 0;
}

std::vector<std::string> GaldricTest::Entries(const std::string& where)
{
    std::vector<std::string> names;
    if (DIR* dir = opendir(where.c_str())) {
        while (dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            // Outputs and logs are matched by prefix to hide the suffixed ones of RunTogether as
            // well; the input file is shared and has one name.
            if (name != "." && name != ".." && name.compare(0, OUT_FILE.size(), OUT_FILE) != 0 &&
                name.compare(0, ERR_FILE.size(), ERR_FILE) != 0 && name != IN_FILE &&
                name.compare(0, BOX_LOG.size(), BOX_LOG) != 0) {
                names.push_back(name);
            }
        }
        closedir(dir);
    }
    // readdir promises no order, and tests compare the list as a whole.
    std::sort(names.begin(), names.end());
    return names;
}
