// The bangs galdric fires, and the shape of each one's argument text: what
// --explain and --dry-run need to know of a bang before the module runs it.
#pragma once

#include <string>

struct Bang {
    std::string command;
    std::string arguments;
};

enum class BangKind { Unknown, Append, InsertAfter, InsertBefore, Delete, DeleteAll, Replace, ReplaceAll, SaveVariable, ToggleNoEscape };

// The kind of the bang named command, in any letter case, as the shell
// matches bang names.
BangKind KindOf(const std::string& command);

// Whether the bang's first token names the file it works on.
inline bool NamesFile(BangKind kind)
{
    return kind != BangKind::Unknown && kind != BangKind::ToggleNoEscape;
}
