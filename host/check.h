// galdric check: reads a theme's configuration files as the shell does and
// reports each likely mistake in its Galdric bangs, in the form compilers
// use ("file:line:column: warning: ..."), so that an editor can jump to it.
#pragma once

#include <string>
#include <utility>
#include <vector>

struct CheckOptions {
    bool json = false;
    // NAME=VALUE definitions that win over the files' own.
    std::vector<std::pair<std::string, std::string>> settings;
    std::vector<std::string> paths;  // files, or folders to search for .rc files
    const char* program = "galdric";  // the name its messages begin with
};

// 0 when nothing was found, 1 when something was, 2 when a path cannot be
// read. The path "-" reads standard input.
int RunCheck(const CheckOptions& options);

// The program that runs the check: galdric's check command, or the
// checker of its own that the release holds for Windows.
struct CheckProgram {
    const char* name;     // in its messages, such as "galdric"
    const char* usage;    // printed for --help
    const char* version;  // printed for --version; null when the program has none of its own
};

// Reads check's options and paths from argv, starting at first, and runs
// the check: [--json] [--set NAME=VALUE]... [--] PATH...
int CheckCommand(const CheckProgram& program, int argc, char** argv, int first);
