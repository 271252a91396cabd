// What the command tests share: a folder of their own, files read and
// written byte for byte, and dialogs that record every box and answer
// questions from a script.
#pragma once

#include "commands/commands.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

struct Boxes {
    std::vector<std::string> prompts;
    std::vector<std::string> warnings;
};

// Answers the questions from a script; a question with no answer left gets
// NONE, as when a box cannot be shown.
class RecordingDialogs final : public Dialogs {
public:
    Answer Ask(const std::string& prompt) override;
    void Warn(const std::string& warning) override;

    std::deque<Answer> answers;
    Boxes boxes;
};

// The shell's variables: "$Name$" expands to the value set for Name, any
// other text to itself, as the shell leaves an unknown variable.
class FakeVariables final : public ShellVariables {
public:
    std::string Expand(const std::string& text) override;

    std::map<std::string, std::string> values;
};

using Command = std::function<void(const char* args, EditSettings settings, Dialogs& dialogs)>;

// The bangs as commands of one shape. Save-variable has no shell variable
// set, so an empty value expands to the text itself; Append reads no
// settings.
extern const Command REPLACE;
extern const Command REPLACE_ALL;
extern const Command DELETE;
extern const Command DELETE_ALL;
extern const Command INSERT_AFTER;
extern const Command INSERT_BEFORE;
extern const Command SAVE_VARIABLE;
extern const Command APPEND;

class CommandTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The settings and the answers to the coming questions.
    void Prepare(EditSettings next, const std::vector<Answer>& answers);
    Boxes TakeBoxes();

    static void WriteFile(const std::string& name, const std::string& bytes);
    static std::string ReadFile(const std::string& name);
    static bool Exists(const std::string& name);
    static std::vector<std::string> Entries(const std::string& folder = ".");

    std::string folder;
    EditSettings settings;
    RecordingDialogs dialogs;
    FakeVariables variables;

private:
    std::string previousFolder;
};
