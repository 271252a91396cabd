// A bang as galdric fires it: the command's name and its argument text,
// read as the shell reads a line of a theme. What each command makes of
// its text is in the commands' own table (commands/command_table.h).
#pragma once

#include "host/bang_checks.h"
#include "host/shell_text.h"

#include <string>
#include <vector>

struct Bang {
    std::string command;
    std::string arguments;  // as the module gets them
    std::string written;    // as written, before the shell's expansion
    Expansion expansion;    // how written became arguments
    // What the shell's reading of the line itself found (a ";" it cuts at).
    std::vector<BangFinding> findings;
};

// A bang from its line, "COMMAND ARGUMENTS". A script line is cut at its
// comment; the argument text is expanded from lookup. raw: the text is
// passed on as it is.
Bang ReadBang(std::string line, bool scriptLine, bool raw, const VariableLookup& lookup);
