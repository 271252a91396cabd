// A bang as galdric fires it: the command's name and its argument text.
// What each command makes of its text is in the commands' own table
// (commands/command_table.h).
#pragma once

#include <string>

struct Bang {
    std::string command;
    std::string arguments;
};
