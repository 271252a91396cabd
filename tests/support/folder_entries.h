// The names in a folder, sorted, without "." and "..": what a test compares
// to show that a run left nothing behind.
#pragma once

#include <algorithm>
#include <dirent.h>
#include <string>
#include <vector>

inline std::vector<std::string> FolderEntries(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") {
                names.push_back(name);
            }
        }
        closedir(dir);
    }
    std::sort(names.begin(), names.end());
    return names;
}
