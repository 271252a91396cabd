#include "platform/file_replace.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// How much written data may pile up before the system is asked to start
// putting it on disk. Writing back while the rest is still being made
// leaves little for the final flush to wait for.
constexpr off_t WRITE_BEHIND = 1 << 20;

} // namespace

struct FileReplacement::State {
    std::string target;
    std::string folder;
    std::string temporary;
    int descriptor = -1;
    off_t written = 0;
    off_t startedToDisk = 0;
};

FileReplacement::FileReplacement() = default;

FileReplacement::~FileReplacement()
{
    Abandon();
}

bool FileReplacement::Begin(const char* path)
{
    Abandon();
    auto next = std::make_unique<State>();
    // The real file behind any symbolic links: it is the one replaced, in
    // its own folder, so that a link keeps pointing at it.
    char* resolved = realpath(path, nullptr);
    if (resolved == nullptr) {
        return false;
    }
    next->target = resolved;
    std::free(resolved);

    struct stat original;
    // A file the user may not write is not rewritten behind its back by
    // way of its folder.
    if (stat(next->target.c_str(), &original) != 0 || !S_ISREG(original.st_mode) ||
        access(next->target.c_str(), W_OK) != 0) {
        return false;
    }
    const std::size_t slash = next->target.rfind('/');
    next->folder = slash == 0 ? "/" : next->target.substr(0, slash);
    next->temporary = next->folder + "/." + next->target.substr(slash + 1) + ".galdric-XXXXXX";
    next->descriptor = mkostemp(&next->temporary[0], O_CLOEXEC);
    if (next->descriptor < 0) {
        return false;
    }
    state = std::move(next);
    // Owner and group carry over as far as the user may give them away (a
    // user who may not keeps the new file as any file the user saves); the
    // mode bits come after, since a change of owner clears the set-id bits.
    if (original.st_uid != geteuid() || original.st_gid != getegid()) {
        const bool kept = fchown(state->descriptor, original.st_uid, original.st_gid) == 0 ||
                          fchown(state->descriptor, static_cast<uid_t>(-1), original.st_gid) == 0;
        static_cast<void>(kept);
    }
    if (fchmod(state->descriptor, original.st_mode & 07777) != 0) {
        Abandon();
        return false;
    }
    return true;
}

bool FileReplacement::Write(const char* data, std::size_t size)
{
    if (!state || state->descriptor < 0) {
        return false;
    }
    while (size > 0) {
        const ssize_t written = write(state->descriptor, data, size < SSIZE_MAX ? size : SSIZE_MAX);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
        state->written += written;
    }
#if defined(__linux__)
    if (state->written - state->startedToDisk >= WRITE_BEHIND) {
        sync_file_range(state->descriptor, state->startedToDisk, state->written - state->startedToDisk,
                        SYNC_FILE_RANGE_WRITE);
        state->startedToDisk = state->written;
    }
#endif
    return true;
}

bool FileReplacement::Commit()
{
    if (!state || state->descriptor < 0) {
        return false;
    }
    const int descriptor = state->descriptor;
    state->descriptor = -1;
    const bool synced = fsync(descriptor) == 0;
    if (close(descriptor) != 0 || !synced || rename(state->temporary.c_str(), state->target.c_str()) != 0) {
        Abandon();
        return false;
    }
    // The rename is durable only once the folder's entry is on disk too.
    // The file is already replaced here, so a folder that cannot be synced
    // (some file systems refuse) changes nothing in the outcome.
    const int folder = open(state->folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        fsync(folder);
        close(folder);
    }
    state.reset();
    return true;
}

void FileReplacement::Abandon()
{
    if (!state) {
        return;
    }
    if (state->descriptor >= 0) {
        close(state->descriptor);
    }
    unlink(state->temporary.c_str());
    state.reset();
}
