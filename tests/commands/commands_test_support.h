// What the command tests share: a folder of their own, files read and
// written byte for byte, and a desktop that records every box and answers
// questions from a script.
#pragma once

#include "module/module_state.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

struct Flags {
    bool confirmation = false;
    bool debug = false;
    bool noEscape = false;
};

struct Boxes {
    std::vector<std::string> prompts;
    std::vector<std::string> warnings;
};

class CommandTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Sets the module's flags and the answers to the coming questions; a
    // question with no answer left gets 0, as when a box cannot be shown.
    void Prepare(const Flags& flags, const std::vector<int>& answers);
    static Boxes TakeBoxes();

    static void WriteFile(const std::string& name, const std::string& bytes);
    static std::string ReadFile(const std::string& name);
    static bool Exists(const std::string& name);
    static std::vector<std::string> Entries(const std::string& folder = ".");

    std::string folder;

private:
    std::string previousFolder;
};
