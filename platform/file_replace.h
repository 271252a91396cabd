// Puts new content in a file's place in one step. The new bytes go to a
// temporary file in the same folder; only when every byte of it is on disk
// does it take the original's place. Until then, and whenever a step
// fails, the original stays exactly as it was and no temporary file is
// left behind.
//
// A symbolic link is followed: its target gets the new content and the
// link stays a link. A file with several hard links is replaced under the
// name given only; its other names keep the former content, as they would
// with any editor that saves through a new file.
#pragma once

#include <cstddef>
#include <memory>

class FileReplacement {
public:
    FileReplacement();
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // Creates the temporary file beside the existing file that path names.
    // Fails when that file may not be written or its folder takes no new file.
    bool Begin(const char* path);

    // Appends to the temporary file; false when not every byte was written.
    bool Write(const char* data, std::size_t size);

    // Flushes the temporary file to disk, closes it and replaces the
    // original by it. On failure the original is untouched.
    bool Commit();

    // Removes the temporary file, if any. The destructor does this for a
    // replacement that was not committed.
    void Abandon();

private:
    struct State;
    std::unique_ptr<State> state;
};
