/*
 * Commands run here on real files in a temporary folder, while questions, warnings and shell
 * variables are served from memory. SetUp makes a fresh folder the working directory, so tests
 * name files relative to it; TearDown steps back out and removes it with its contents. A test
 * loads settings and answers with Prepare, runs a command on the fixture's dialogs, then collects
 * the recorded boxes with TakeBoxes, which also empties the record for the next command.
 */
#include "tests/commands/commands_test_support.h"

#include "tests/support/folder_entries.h"

#include <fstream>
#include <ftw.h>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

Answer RecordingDialogs::Ask(const std::string& prompt)
{
    // Recorded before the script is consulted, so a question that finds no answer left still shows
    // up among the prompts.
    boxes.prompts.push_back(prompt);
    if (answers.empty()) {
        return Answer::NONE;
    }
    const Answer answer = answers.front();
    answers.pop_front();
    return answer;
}

void RecordingDialogs::Warn(const std::string& warning)
{
    boxes.warnings.push_back(warning);
}

std::string FakeVariables::Expand(const std::string& text)
{
    // The size check keeps a lone "$" from serving as both first and last character. For "$Width$"
    // the substring of length 7 - 2 looks up "Width".
    if (text.size() >= 2 && text.front() == '$' && text.back() == '$') {
        const auto found = values.find(text.substr(1, text.size() - 2));
        if (found != values.end()) {
            return found->second;
        }
    }
    return text;
}

using namespace std::placeholders;

const Command REPLACE = std::bind(ReplaceLines, _1, Scope::FirstMatch, _2, _3);
const Command REPLACE_ALL = std::bind(ReplaceLines, _1, Scope::EveryMatch, _2, _3);
const Command DELETE = std::bind(DeleteLines, _1, Scope::FirstMatch, _2, _3);
const Command DELETE_ALL = std::bind(DeleteLines, _1, Scope::EveryMatch, _2, _3);
const Command INSERT_AFTER = std::bind(InsertLine, _1, Placement::After, _2, _3);
const Command INSERT_BEFORE = std::bind(InsertLine, _1, Placement::Before, _2, _3);
const Command SAVE_VARIABLE = [](const char* args, EditSettings settings, Dialogs& dialogs) {
    FakeVariables variables;
    SaveVariable(args, settings, dialogs, variables);
};
const Command APPEND = [](const char* args, EditSettings, Dialogs& dialogs) { AppendLine(args, dialogs); };

void CommandTest::SetUp()
{
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    previousFolder = cwd;
    std::string pattern = "/tmp/galdric-commands-XXXXXX";
    ASSERT_NE(mkdtemp(&pattern[0]), nullptr);
    folder = pattern;
    ASSERT_EQ(chdir(folder.c_str()), 0);
    Prepare({}, {});
}

void CommandTest::TearDown()
{
    ASSERT_EQ(chdir(previousFolder.c_str()), 0);
    // FTW_DEPTH visits a folder's contents before the folder itself, because remove deletes only
    // empty folders; FTW_PHYS keeps the walk from following symbolic links out of the test folder.
    nftw(folder.c_str(), [](const char* path, const struct stat*, int, FTW*) { return remove(path); }, 16,
         FTW_DEPTH | FTW_PHYS);
}

void CommandTest::Prepare(EditSettings next, const std::vector<Answer>& answers)
{
    settings = next;
    dialogs.answers.assign(answers.begin(), answers.end());
    dialogs.boxes = Boxes{};
}

Boxes CommandTest::TakeBoxes()
{
    Boxes taken = dialogs.boxes;
    dialogs.boxes = Boxes{};
    return taken;
}

void CommandTest::WriteFile(const std::string& name, const std::string& bytes)
{
    std::ofstream file(name, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(file.good()) << name;
}

std::string CommandTest::ReadFile(const std::string& name)
{
    std::ifstream file(name, std::ios::binary);
    EXPECT_TRUE(file.good()) << name;
    return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

bool CommandTest::Exists(const std::string& name)
{
    struct stat info;
    // lstat looks at the link itself, so a dangling link counts as existing.
    return lstat(name.c_str(), &info) == 0;
}

std::vector<std::string> CommandTest::Entries(const std::string& where)
{
    return FolderEntries(where);
}
