// What the file edit tests share: a scratch folder of their own (with its
// own temporary folder and journal, so that a copy left there shows, and a
// journal of its own for the tester's children), child processes
// with a time limit (a hang fails the case instead of the run), another
// user, small file systems that fill up or shut down, and the facts about a
// file that an edit must keep.
#pragma once

#include "platform/file_edit.h"
#include "tests/platform/edit_steps.h"
#include "tests/support/ci.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

// The user the cases act as when they need one who is not root: another
// id when the tests run as root, the user running them otherwise.
uid_t TesterId();

// CI runs as root; elsewhere a case that needs root is skipped.
#define REQUIRE_ROOT()                                   \
    do {                                                 \
        if (geteuid() != 0) {                            \
            SKIP_OUTSIDE_CI("this case needs root");     \
        }                                                \
    } while (false)

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& content);
// The names in a folder, sorted, without "." and "..".
std::vector<std::string> Entries(const std::string& folder);
// Lines of size bytes each ("line 17 ....\r\n"), count of them.
std::string Lines(int count, std::size_t size = 40, char fill = 'x');

// Runs body in a child process (as the tester when asTester) and returns
// what it returned; "timed out" after timeoutMs (the child is killed),
// "died: <signal>" when it did not return.
std::string InChild(const std::function<std::string()>& body, bool asTester = false, unsigned timeoutMs = 20000);

// Waits for every child of a concurrency case and expects each to have
// ended with status 0.
void ExpectAllSucceeded(const std::vector<pid_t>& children);

// What an edit must keep of a file.
struct FileFacts {
    ino_t inode = 0;
    nlink_t links = 0;
    mode_t mode = 0;
    uid_t owner = 0;
    gid_t group = 0;
    std::string acl;        // getfacl's text, empty when there is no ACL beyond the mode
    std::string attributes; // user.* attributes and values
};
FileFacts FactsOf(const std::string& path);

// Runs a shell command; its standard output, or "exit N" on failure.
std::string Shell(const std::string& command);

// A small file system mounted for the length of a case: tmpfs of a given
// size, or ext4 on a loop device that can be shut down (after which every
// step on it fails with EIO).
class Mount {
public:
    static Mount Tmpfs(const std::string& where, const std::string& size);
    static Mount Ext4(const std::string& where, const std::string& image);
    Mount(Mount&& other) noexcept;
    Mount(const Mount&) = delete;
    ~Mount();
    bool Mounted() const { return mounted; }
    void Shutdown() const;

private:
    Mount() = default;
    std::string where;
    bool mounted = false;
};

// The case tables make their files through the fixture, so its helpers
// are public.
class FileEditTest : public ::testing::Test {
public:
    void SetUp() override;
    void TearDown() override;

    std::string Path(const std::string& name) const { return folder + "/" + name; }
    // Every temporary or copy left: dot-names of the folder, everything in
    // the temporary folder ("tmp/...") and in the journal ("journal/...").
    std::vector<std::string> Leftovers(const std::string& where = std::string()) const;

    std::string folder;
    std::string temporary;
    // $XDG_STATE_HOME, and the journal in it (made by the first edit that
    // needs it); the tester's children use state + "-tester".
    std::string state;
    std::string journal;

private:
    std::string previousTemporary;
    bool hadTemporary = false;
    std::string previousState;
    bool hadState = false;
};
