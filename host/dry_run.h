// --dry-run: the bangs edit copies of their files, kept in a folder of the
// system's temporary folder, and what they would have written is printed
// as a unified diff. The files and their folders are only ever read.
//
// The module is not told: each bang gets the copy's name where the user
// wrote the file's, so every command runs as it would on the file itself,
// and its boxes show the user's name again (ShowFileNameFor). Several bangs
// that name one file edit one copy.
#pragma once

#include "host/bangs.h"

#include <string>
#include <vector>

class DryRun {
public:
    DryRun() = default;
    ~DryRun();
    DryRun(const DryRun&) = delete;
    DryRun& operator=(const DryRun&) = delete;

    // Makes the folder for the copies; false when none can be made.
    bool Begin();

    // Gives the bang the copy of the file it names, made when the file is
    // first named. False, after saying why, when no copy can be made.
    bool Redirect(Bang& bang);

    // Prints a diff for each file whose copy differs from it, in the order
    // the files were first named; true when any does.
    bool PrintChanges() const;

private:
    struct Copy {
        std::string identity;
        std::string name;  // as the user first gave it
        std::string path;
        bool existed = false;
        std::string before;
    };

    const Copy* CopyOf(const std::string& name);

    std::string folder;
    std::vector<Copy> copies;
};
