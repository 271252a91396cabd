// --dry-run: bangs run on copies of their files, and the changes printed as a diff.
#include "host/dry_run.h"

#include "commands/arguments.h"
#include "commands/command_table.h"
#include "host/boxes.h"
#include "host/desktop.h"
#include "host/unified_diff.h"

#include <cstdio>

namespace {

bool ReadBytes(const std::string& path, std::string& bytes)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return false;
    }
    bytes.clear();
    char chunk[65536];
    for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, file)) > 0;) {
        bytes.append(chunk, got);
    }
    const bool complete = std::ferror(file) == 0;
    std::fclose(file);
    return complete;
}

bool WriteBytes(const std::string& path, const std::string& bytes)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

// The token that names the copy in the place of the file's: quoted, unless
// the path holds an "@", which no token can hold together with a blank.
bool CopyToken(const std::string& path, std::string& token)
{
    if (path.find('@') == std::string::npos) {
        token = "@" + path + "@";
        return true;
    }
    token = path;
    return path.find(' ') == std::string::npos;
}

} // namespace

DryRun::~DryRun()
{
    if (!folder.empty()) {
        RemoveScratchFolder(folder);
    }
}

bool DryRun::Begin()
{
    folder = MakeScratchFolder();
    return !folder.empty();
}

const DryRun::Copy* DryRun::CopyOf(const std::string& name)
{
    const std::string identity = FileIdentity(name);
    for (const Copy& copy : copies) {
        if (copy.identity == identity) {
            return &copy;
        }
    }
    Copy copy;
    copy.identity = identity;
    copy.name = name;
    // Ended by a dot, so that no copy's path begins another's (1 and 10),
    // and a box's text gets each name back whole.
    const std::string number = std::to_string(copies.size() + 1) + ".copy";
    copy.path = folder + number;
    switch (StateOf(name)) {
    case PathState::Readable:
        copy.existed = true;
        if (!ReadBytes(name, copy.before) || !WriteBytes(copy.path, copy.before)) {
            std::fprintf(stderr, "galdric: cannot copy %s to %s\n", name.c_str(), copy.path.c_str());
            return nullptr;
        }
        break;
    case PathState::Missing:
        // The copy does not exist either: Append creates it, the others
        // find nothing to read, as they would with the file.
        break;
    case PathState::Unusable:
        // A name in a folder that never exists: every command fails to
        // open it, as it would fail to open the file.
        copy.path = folder + "unusable" + folder.back() + number;
        break;
    }
    copies.push_back(std::move(copy));
    return &copies.back();
}

bool DryRun::Redirect(Bang& bang)
{
    const CommandRow* row = FindCommand(bang.command);
    if (row == nullptr || !NamesFile(*row)) {
        return true;
    }
    // The file name as every command cuts it: the first token, escapes off.
    std::string rest = bang.arguments;
    std::string name;
    NextToken(rest, name, false);
    const Copy* copy = CopyOf(name);
    if (copy == nullptr) {
        return false;
    }
    std::string token;
    if (!CopyToken(copy->path, token)) {
        std::fprintf(stderr, "galdric: the temporary folder's path %s cannot be a bang's token\n", folder.c_str());
        return false;
    }
    ShowFileNameFor(copy->path, name);
    bang.arguments = token + " " + rest;
    return true;
}

bool DryRun::PrintChanges() const
{
    bool changed = false;
    for (const Copy& copy : copies) {
        std::string after;
        const bool exists = ReadBytes(copy.path, after);
        if (exists == copy.existed && after == copy.before) {
            continue;
        }
        changed = true;
        const std::string diff = UnifiedDiff(copy.name, copy.before, after);
        // An empty file made where there was none changes no line.
        WriteStandardOutput(diff.empty() ? "--- " + copy.name + "\n+++ " + copy.name + "\n" : diff);
    }
    return changed;
}
