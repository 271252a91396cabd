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
};

// 0 when nothing was found, 1 when something was, 2 when a path cannot be
// read.
int RunCheck(const CheckOptions& options);
