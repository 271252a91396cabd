/*
 * Gives the file tests a private folder, runs steps in forked children and reads back what the
 * files became. The fixture points TMPDIR and XDG_STATE_HOME into that folder before the test body
 * runs and restores them afterwards; children inherit both through the environment. A child hands
 * its outcome back through a pipe as text, and failures become short strings too, so a test
 * compares one string. Mounts made below the folder have to be gone before the folder is removed,
 * which holds when they are locals of the test body.
 */
#include "tests/platform/file_edit_test_support.h"

#include "tests/support/folder_entries.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <ftw.h>
#include <grp.h>
#include <iterator>
#include <linux/types.h>
#include <sstream>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

namespace {

constexpr uid_t TESTER = 48151;

#ifndef EXT4_IOC_SHUTDOWN
#define EXT4_IOC_SHUTDOWN _IOR('X', 125, __u32)
#endif
constexpr __u32 EXT4_GOING_FLAGS_NOLOGFLUSH = 2;

void RemoveTree(const std::string& path)
{
    // FTW_DEPTH visits a folder after its contents, so remove() finds it empty; FTW_PHYS removes a
    // symbolic link itself instead of walking into its target.
    nftw(path.c_str(), [](const char* name, const struct stat*, int, FTW*) { return remove(name); }, 16,
         FTW_DEPTH | FTW_PHYS);
}

} // namespace

uid_t TesterId()
{
    return geteuid() == 0 ? TESTER : geteuid();
}

std::string ReadFile(const std::string& path)
{
    // A file that cannot be opened reads as an empty string, the same as an empty file.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::string& content)
{
    // Truncating keeps the inode, so other hard links to the file see the new content as well.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

std::vector<std::string> Entries(const std::string& folder)
{
    return FolderEntries(folder);
}

std::string Lines(int count, std::size_t size, char fill)
{
    std::string text;
    text.reserve(static_cast<std::size_t>(count) * size);
    for (int i = 0; i < count; ++i) {
        std::string line = "line " + std::to_string(i) + " ";
        line.resize(size - 2, fill);
        text += line + "\r\n";
    }
    return text;
}

std::string InChild(const std::function<std::string()>& body, bool asTester, unsigned timeoutMs)
{
    int channel[2];
    if (pipe(channel) != 0) {
        return "no pipe";
    }
    const pid_t child = fork();
    if (child == 0) {
        // What the parent holds open (a locked file) is the parent's alone.
        for (int fd = 3; fd < 1024; ++fd) {
            if (fd != channel[1]) {
                close(fd);
            }
        }
        if (asTester && geteuid() == 0) {
            // The order matters: once setuid has given up root, the groups can no longer be
            // changed.
            if (setgroups(0, nullptr) != 0 || setgid(TESTER) != 0 || setuid(TESTER) != 0) {
                _exit(3);
            }
            // The tester's journal is the tester's own.
            const char* state = std::getenv("XDG_STATE_HOME");
            setenv("XDG_STATE_HOME", (std::string(state != nullptr ? state : "") + "-tester").c_str(), 1);
        }
        const std::string result = body();
        const ssize_t written = write(channel[1], result.data(), result.size());
        // _exit skips the exit handlers and stdio buffers copied from the parent. A short write
        // becomes "exit 4" rather than a truncated result.
        _exit(written == static_cast<ssize_t>(result.size()) ? 0 : 4);
    }
    close(channel[1]);
    // With a blocking read, a silent child would hold the parent here and the timeout would never
    // be checked.
    fcntl(channel[0], F_SETFL, O_NONBLOCK);
    std::string result;
    int status = 0;
    bool timedOut = false;
    const timespec pause{0, 2000000};
    for (unsigned waited = 0;; waited += 2) {
        char buffer[4096];
        ssize_t got;
        // Emptied on every round, before waiting, because a child whose result exceeds the pipe's
        // capacity blocks in write until someone reads.
        while ((got = read(channel[0], buffer, sizeof buffer)) > 0) {
            result.append(buffer, static_cast<std::size_t>(got));
        }
        if (waitpid(child, &status, WNOHANG) == child) {
            // The child may have written between the last read and its exit; those bytes are still
            // in the pipe.
            while ((got = read(channel[0], buffer, sizeof buffer)) > 0) {
                result.append(buffer, static_cast<std::size_t>(got));
            }
            break;
        }
        // The loop goes on after the kill until waitpid has reaped the child. The count adds 2 ms
        // per sleep, so the real wait is somewhat longer than timeoutMs.
        if (waited >= timeoutMs && !timedOut) {
            kill(child, SIGKILL);
            timedOut = true;
        }
        nanosleep(&pause, nullptr);
    }
    close(channel[0]);
    // Tested before the signal, or the parent's own kill would be reported as "died: 9".
    if (timedOut) {
        return "timed out";
    }
    if (WIFSIGNALED(status)) {
        return "died: " + std::to_string(WTERMSIG(status));
    }
    if (WEXITSTATUS(status) != 0) {
        return "exit " + std::to_string(WEXITSTATUS(status));
    }
    return result;
}

FileFacts FactsOf(const std::string& path)
{
    FileFacts facts;
    struct stat info;
    if (stat(path.c_str(), &info) != 0) {
        return facts;
    }
    facts.inode = info.st_ino;
    facts.links = info.st_nlink;
    facts.mode = info.st_mode & 07777;
    facts.owner = info.st_uid;
    facts.group = info.st_gid;
    // getfacl --skip-base prints nothing for a file whose ACL is its mode.
    facts.acl = Shell("getfacl --skip-base --omit-header --numeric --absolute-names '" + path + "' 2>/dev/null");
    char names[4096];
    const ssize_t size = listxattr(path.c_str(), names, sizeof names);
    // The names lie one after another, each ending in a NUL, so a step is the name's length plus
    // one. A failed listing gives -1 and the loop does not run.
    for (ssize_t at = 0; at < size; at += static_cast<ssize_t>(std::strlen(names + at)) + 1) {
        const std::string name = names + at;
        if (name.compare(0, 5, "user.") != 0) {
            continue;
        }
        char value[4096];
        const ssize_t got = getxattr(path.c_str(), name.c_str(), value, sizeof value);
        facts.attributes += name + "=" + std::string(value, got > 0 ? static_cast<std::size_t>(got) : 0) + ";";
    }
    return facts;
}

std::string Shell(const std::string& command)
{
    std::FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return "no shell";
    }
    std::string output;
    char buffer[4096];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        output.append(buffer, got);
    }
    const int status = pclose(pipe);
    // On failure the output is dropped and only the exit code returned, -1 if the shell was ended
    // by a signal.
    if (status != 0) {
        return "exit " + std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    }
    return output;
}

Mount Mount::Tmpfs(const std::string& where, const std::string& size)
{
    Mount mount;
    mount.where = where;
    ::mkdir(where.c_str(), 0755);
    mount.mounted = ::mount("tmpfs", where.c_str(), "tmpfs", 0, ("size=" + size).c_str()) == 0;
    return mount;
}

Mount Mount::Ext4(const std::string& where, const std::string& image)
{
    Mount mount;
    mount.where = where;
    ::mkdir(where.c_str(), 0755);
    // Comparing with "" demands that every command succeeds and that mount prints nothing,
    // warnings included.
    mount.mounted = Shell("truncate -s 16M '" + image + "' && mkfs.ext4 -q -F '" + image + "' >/dev/null 2>&1 && " +
                          "mount -o loop '" + image + "' '" + where + "' 2>&1") == "";
    return mount;
}

Mount::Mount(Mount&& other) noexcept : where(std::move(other.where)), mounted(other.mounted)
{
    // Leaves one owner of the mount; otherwise the moved-from object's destructor would unmount it
    // too early.
    other.mounted = false;
}

Mount::~Mount()
{
    if (mounted) {
        // A lazy unmount detaches the folder even while something in it is still open.
        umount2(where.c_str(), MNT_DETACH);
    }
}

void Mount::Shutdown() const
{
    const int fd = open(where.c_str(), O_RDONLY | O_DIRECTORY);
    // Without a log flush, changes not yet committed to the ext4 journal are lost, much as in a
    // power cut.
    __u32 flags = EXT4_GOING_FLAGS_NOLOGFLUSH;
    ioctl(fd, EXT4_IOC_SHUTDOWN, &flags);
    close(fd);
}

void FileEditTest::SetUp()
{
    std::string pattern = "/tmp/galdric-edit-XXXXXX";
    ASSERT_NE(mkdtemp(&pattern[0]), nullptr);
    folder = pattern;
    // Anyone may make files in it, but (sticky) none may take another's
    // name, so the journal below it can be trusted.
    ASSERT_EQ(chmod(folder.c_str(), 01777), 0);
    temporary = Path("tmp");
    ASSERT_EQ(mkdir(temporary.c_str(), 0777), 0);
    // mkdir's mode is reduced by the umask, so the full mode is set separately.
    ASSERT_EQ(chmod(temporary.c_str(), 01777), 0);
    if (const char* previous = std::getenv("TMPDIR")) {
        hadTemporary = true;
        previousTemporary = previous;
    }
    setenv("TMPDIR", temporary.c_str(), 1);
    state = Path("state");
    journal = state + "/galdric";
    ASSERT_EQ(mkdir(state.c_str(), 0755), 0);
    // InChild appends the same suffix when it becomes the tester; the two must match.
    const std::string testerState = state + "-tester";
    ASSERT_EQ(mkdir(testerState.c_str(), 0755), 0);
    ASSERT_EQ(chown(testerState.c_str(), TesterId(), TesterId()), 0);
    if (const char* previous = std::getenv("XDG_STATE_HOME")) {
        hadState = true;
        previousState = previous;
    }
    setenv("XDG_STATE_HOME", state.c_str(), 1);
}

void FileEditTest::TearDown()
{
    if (hadState) {
        // The flag tells a variable that was unset from one that was set but empty.
        setenv("XDG_STATE_HOME", previousState.c_str(), 1);
    } else {
        unsetenv("XDG_STATE_HOME");
    }
    if (hadTemporary) {
        setenv("TMPDIR", previousTemporary.c_str(), 1);
    } else {
        unsetenv("TMPDIR");
    }
    // Tests may have taken permissions away; without them an ordinary user could not empty the
    // folders.
    Shell("chmod -R u+rwx '" + folder + "' 2>/dev/null");
    RemoveTree(folder);
}

std::vector<std::string> FileEditTest::Leftovers(const std::string& where) const
{
    std::vector<std::string> left;
    for (const std::string& name : Entries(where.empty() ? folder : where)) {
        // In the folder itself only dot names count as left over, while anything in the temporary
        // folder or the journal does.
        if (name[0] == '.') {
            left.push_back(name);
        }
    }
    for (const std::string& name : Entries(temporary)) {
        left.push_back("tmp/" + name);
    }
    for (const std::string& name : Entries(journal)) {
        left.push_back("journal/" + name);
    }
    return left;
}

void ExpectAllSucceeded(const std::vector<pid_t>& children)
{
    for (const pid_t child : children) {
        int status = 0;
        waitpid(child, &status, 0);
        // A failed expectation does not stop the loop, so the remaining children are still reaped.
        // The status printed is the raw one: exit code 2 shows as 512.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child " << child << ", status " << status;
    }
}
