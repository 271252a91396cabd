// What the stand-in shell does differently on each platform: load the
// module, stand between the module's message boxes and the user, and keep
// the copies of a dry run.
#pragma once

#include "platform/windows_api.h"

#include <string>

// The module built beside the running program.
std::string DefaultModulePath();

// Loads the module; null on failure, with the reason in error.
HINSTANCE LoadModule(const std::string& path, std::string& error);
void* ModuleEntry(HINSTANCE module, const char* name);
void UnloadModule(HINSTANCE module);

// The stand-in shell's own instance handle, for its main window.
HINSTANCE ShellInstance();

// From now on every message box the module shows is recorded and, when
// answers are scripted, answered without the user.
void InterceptMessageBoxes();

// A new folder of its own in the system's temporary folder, its path ending
// with a separator, so that a file name can follow; empty when none can be
// made.
std::string MakeScratchFolder();

// Removes the folder and everything in it.
void RemoveScratchFolder(const std::string& folder);

enum class PathState {
    Readable,  // a file that can be read
    Missing,   // nothing by that name, in a folder that exists
    Unusable,  // anything else: a folder, a missing folder, an unreadable file
};
PathState StateOf(const std::string& name);

// The full path a file name resolves to from the current folder.
std::string AbsolutePath(const std::string& name);

// The same text for every name of one file, such as "f.txt" and "./f.txt".
std::string FileIdentity(const std::string& name);

// Writes the bytes to standard output as they are, CRs and LFs included.
void WriteStandardOutput(const std::string& bytes);
