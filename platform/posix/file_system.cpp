// The POSIX steps of file_edit.h. Linux adds unnamed temporary files
// (O_TMPFILE, named by linkat through /proc at the last moment), folder
// handles that need no read right (O_PATH), extended attributes (the ACL
// among them, copied like any other) and write-behind; elsewhere the same
// steps run with named temporaries and without attributes.
#include "platform/file_system.h"
#include "platform/file_edit_testing.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/xattr.h>
#endif

namespace file_system {

namespace {

#if defined(__linux__)
constexpr char RECORD_ATTRIBUTE[] = "user.galdric.undo";
#endif
// Far below the largest count one call may take (Linux moves at most
// 0x7ffff000 bytes per call anyway).
constexpr std::size_t IO_CHUNK = std::size_t(1) << 30;

#if defined(O_PATH)
constexpr int FOLDER_ACCESS = O_PATH;
#else
constexpr int FOLDER_ACCESS = O_RDONLY;
#endif

int Fd(const Handle& handle)
{
    return static_cast<int>(handle.Get());
}

Identity IdentityOf(const struct stat& info)
{
    return Identity{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

std::string TemporaryFolder()
{
    const char* folder = std::getenv("TMPDIR");
    return folder != nullptr && *folder != '\0' ? folder : "/tmp";
}

// A folder opened for reading its entries or flushing them; the folder
// handle itself may not allow either.
int OpenFolderForReading(const Original& original)
{
    return openat(Fd(original.folder), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

#if defined(__linux__)
// The names of a file's extended attributes; none where the file system
// keeps none.
bool AttributeNames(int fd, std::vector<std::string>& names)
{
    names.clear();
    for (;;) {
        const ssize_t size = flistxattr(fd, nullptr, 0);
        if (size < 0) {
            return errno == ENOTSUP;
        }
        std::vector<char> list(static_cast<std::size_t>(size));
        const ssize_t got = flistxattr(fd, list.data(), list.size());
        if (got < 0 && errno == ERANGE) {
            continue;
        }
        if (got < 0) {
            return false;
        }
        for (std::size_t at = 0; at < static_cast<std::size_t>(got); at += names.back().size() + 1) {
            names.emplace_back(list.data() + at);
        }
        return true;
    }
}

bool AttributeValue(int fd, const std::string& name, std::vector<char>& value)
{
    for (;;) {
        const ssize_t size = fgetxattr(fd, name.c_str(), nullptr, 0);
        if (size < 0) {
            return false;
        }
        value.resize(static_cast<std::size_t>(size));
        const ssize_t got = fgetxattr(fd, name.c_str(), value.data(), value.size());
        if (got >= 0) {
            value.resize(static_cast<std::size_t>(got));
            return true;
        }
        if (errno != ERANGE) {
            return false;
        }
    }
}

// Takes from the staging file what it got from its folder (a default ACL)
// and the original lacks: that would change the file as much as a lost
// attribute.
bool RemoveOwnAttributes(int original, int staging)
{
    std::vector<std::string> wanted;
    std::vector<std::string> present;
    if (!AttributeNames(original, wanted) || !AttributeNames(staging, present)) {
        return false;
    }
    for (const std::string& name : present) {
        if (std::find(wanted.begin(), wanted.end(), name) == wanted.end() && fremovexattr(staging, name.c_str()) != 0) {
            return false;
        }
    }
    return true;
}

bool CopyAttributes(int original, int staging)
{
    std::vector<std::string> names;
    if (!AttributeNames(original, names)) {
        return false;
    }
    std::vector<char> value;
    for (const std::string& name : names) {
        if (name == RECORD_ATTRIBUTE) {
            continue;
        }
        if (!AttributeValue(original, name, value) ||
            fsetxattr(staging, name.c_str(), value.data(), value.size(), 0) != 0) {
            return false;
        }
    }
    return true;
}
#endif

// Makes the staging file the original's match in owner, group, mode and
// attributes; false when the system does not let it (the user may not
// give a file away, or set that attribute), so that renaming would change
// the file.
bool KeepMetadata(int original, int staging)
{
    struct stat wanted;
    struct stat made;
    if (fstat(original, &wanted) != 0 || fstat(staging, &made) != 0) {
        return false;
    }
#if defined(__linux__)
    if (!RemoveOwnAttributes(original, staging)) {
        return false;
    }
#endif
    // The owner first: a change of owner clears the set-id bits.
    if ((made.st_uid != wanted.st_uid || made.st_gid != wanted.st_gid) &&
        fchown(staging, wanted.st_uid, wanted.st_gid) != 0) {
        return false;
    }
    if (fchmod(staging, wanted.st_mode & 07777) != 0) {
        return false;
    }
#if defined(__linux__)
    // The ACL last: it sets the group bits to its mask, the original's own.
    if (!CopyAttributes(original, staging)) {
        return false;
    }
#endif
    // The system may drop what it does not allow (a set-group-id bit of a
    // group the user is not in) without failing.
    return fstat(staging, &made) == 0 && made.st_uid == wanted.st_uid && made.st_gid == wanted.st_gid &&
           (made.st_mode & 07777) == (wanted.st_mode & 07777);
}

} // namespace

bool Handle::Close()
{
    if (!Valid()) {
        return true;
    }
    const int fd = Fd(*this);
    native = INVALID;
    // Linux closes the descriptor even when close is interrupted.
    return close(fd) == 0 || errno == EINTR;
}

NameLock::~NameLock() = default;

LockResult LockName(const char*, unsigned, NameLock&)
{
    return LockResult::Locked;
}

OpenResult OpenOriginal(const char* path, bool append, Original& original)
{
    // Opening a device or a FIFO can act on it; what the name shows as not
    // a regular file is not opened at all.
    struct stat info;
    if (stat(path, &info) == 0 && !S_ISREG(info.st_mode)) {
        return OpenResult::NotRegular;
    }
    const int flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    int fd;
    if (append) {
        // Read as well: the append looks at the file's first and last bytes.
        fd = open(path, O_RDWR | O_CREAT | flags, 0666);
    } else {
        fd = open(path, O_RDWR | flags);
        if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS || errno == ETXTBSY)) {
            original.writeRefusal = std::strerror(errno);
            fd = open(path, O_RDONLY | flags);
        }
    }
    if (fd < 0) {
        return OpenResult::Failed;
    }
    original.file = Handle(fd);
    // The name may have changed between the look and the opening.
    if (fstat(fd, &info) != 0) {
        return OpenResult::Failed;
    }
    if (!S_ISREG(info.st_mode)) {
        return OpenResult::NotRegular;
    }
    const int status = fcntl(fd, F_GETFL);
    if (status < 0 || fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
        return OpenResult::Failed;
    }
    original.identity = IdentityOf(info);
    original.links = static_cast<unsigned long>(info.st_nlink);
    original.writable = original.writeRefusal.empty();
    return OpenResult::Opened;
}

LockResult TryLock(const Original& original)
{
    // flock rather than fcntl: it belongs to this opening, not to the
    // process, so no other opening of the file elsewhere in the process
    // can drop it, and it needs no write access.
    if (flock(Fd(original.file), LOCK_EX | LOCK_NB) == 0) {
        return LockResult::Locked;
    }
    if (errno == EWOULDBLOCK || errno == EINTR) {
        return LockResult::Held;
    }
    if (errno == ENOLCK || errno == EOPNOTSUPP || errno == EINVAL) {
        return LockResult::Unsupported;
    }
    return LockResult::Failed;
}

LocateResult Locate(const char* path, Original& original)
{
    // The real file behind any symbolic links: its own folder takes the
    // new content, so that a link keeps pointing at it.
    char* resolved = realpath(path, nullptr);
    if (resolved == nullptr) {
        return errno == ENOENT ? LocateResult::Moved : LocateResult::Failed;
    }
    const std::string real = resolved;
    std::free(resolved);
    const std::size_t slash = real.rfind('/');
    original.folderPath = slash == 0 ? "/" : real.substr(0, slash);
    original.leaf = real.substr(slash + 1);
    const int folder = open(original.folderPath.c_str(), FOLDER_ACCESS | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) {
        return LocateResult::Failed;
    }
    original.folder = Handle(folder);
    return StillNamed(path, original) ? LocateResult::Located : LocateResult::Moved;
}

bool StillNamed(const char* path, const Original& original)
{
    struct stat byPath;
    struct stat byLeaf;
    return stat(path, &byPath) == 0 && IdentityOf(byPath) == original.identity &&
           fstatat(Fd(original.folder), original.leaf.c_str(), &byLeaf, AT_SYMLINK_NOFOLLOW) == 0 &&
           IdentityOf(byLeaf) == original.identity;
}

bool CreateStaging(const Original& original, const std::string& name, Staging& staging)
{
    const int folder = Fd(original.folder);
    int fd = -1;
#if defined(O_TMPFILE)
    fd = openat(folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) {
        staging.file = Handle(fd);
        staging.beside = true;
        return true;
    }
#endif
    // A file system without unnamed files; or a folder that takes no new
    // file, which the next try finds as well.
    fd = openat(folder, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        staging.file = Handle(fd);
        staging.beside = true;
        staging.name = name;
        return true;
    }
    // Not beside: the content is only copied over the original from here,
    // so the file needs no name.
    const std::string elsewhere = TemporaryFolder();
#if defined(O_TMPFILE)
    fd = open(elsewhere.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
#endif
    if (fd < 0) {
        const std::string named = elsewhere + "/" + name;
        fd = open(named.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            return false;
        }
        unlink(named.c_str());
    }
    staging.file = Handle(fd);
    staging.beside = false;
    return true;
}

void DiscardStaging(const Original& original, Staging& staging)
{
    staging.file.Close();
    if (!staging.name.empty()) {
        unlinkat(Fd(original.folder), staging.name.c_str(), 0);
        staging.name.clear();
    }
}

ReplaceResult Replace(Original& original, Staging& staging, const std::string& temporaryName)
{
    if (original.links != 1 || !staging.beside || !KeepMetadata(Fd(original.file), Fd(staging.file))) {
        return ReplaceResult::NotKept;
    }
    if (fsync(Fd(staging.file)) != 0) {
        return ReplaceResult::Failed;
    }
    const int folder = Fd(original.folder);
    if (staging.name.empty()) {
        char self[64];
        std::snprintf(self, sizeof self, "/proc/self/fd/%d", Fd(staging.file));
        if (linkat(AT_FDCWD, self, folder, temporaryName.c_str(), AT_SYMLINK_FOLLOW) != 0) {
            return ReplaceResult::NotKept;
        }
        staging.name = temporaryName;
    }
    // The last look before the rename: from here to the rename only a
    // program that takes no lock can still change the name.
    struct stat current;
    if (fstatat(folder, original.leaf.c_str(), &current, AT_SYMLINK_NOFOLLOW) != 0 ||
        IdentityOf(current) != original.identity) {
        return ReplaceResult::Moved;
    }
    if (renameat(folder, staging.name.c_str(), folder, original.leaf.c_str()) != 0) {
        return ReplaceResult::NotKept;
    }
    staging.name.clear();
    NotifyCommitStep(CommitStep::Renamed);
    // The rename is on disk only once the folder is. A folder that may not
    // be read cannot be flushed by anyone, and some file systems flush
    // folders on their own and refuse the call; a failure of the flush
    // itself is a failure of the save.
    const int entries = OpenFolderForReading(original);
    if (entries >= 0) {
        const int synced = fsync(entries);
        const int error = errno;
        close(entries);
        if (synced != 0 && error != EINVAL && error != ENOTSUP && error != EBADF) {
            errno = error;
            return ReplaceResult::Unconfirmed;
        }
    }
    return ReplaceResult::Replaced;
}

std::string BackupPath(const std::string& name)
{
    return TemporaryFolder() + "/" + name;
}

bool CreateBackup(const std::string& path, Handle& backup)
{
    // Only the user may read the copy, whoever may read the file.
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    backup = Handle(fd);
    return true;
}

bool OpenBackup(const std::string& path, Handle& backup)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        return false;
    }
    backup = Handle(fd);
    return true;
}

bool RemoveFile(const std::string& path)
{
    return unlink(path.c_str()) == 0;
}

bool Missing(const char* path)
{
    struct stat info;
    return stat(path, &info) != 0 && errno == ENOENT;
}

bool PlaceOf(const char* path, Original& place)
{
    const std::string name = path;
    const std::size_t slash = name.rfind('/');
    place.folderPath = slash == std::string::npos ? "." : slash == 0 ? "/" : name.substr(0, slash);
    place.leaf = slash == std::string::npos ? name : name.substr(slash + 1);
    const int folder = open(place.folderPath.c_str(), FOLDER_ACCESS | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0 || place.leaf.empty()) {
        if (folder >= 0) {
            close(folder);
        }
        return false;
    }
    place.folder = Handle(folder);
    return true;
}

bool RenameInFolder(const Original& place, const std::string& from, const std::string& to)
{
    // A plain rename would take a name that was given meanwhile.
    const int folder = Fd(place.folder);
    if (linkat(folder, from.c_str(), folder, to.c_str(), 0) != 0) {
        return false;
    }
    unlinkat(folder, from.c_str(), 0);
    return true;
}

std::vector<std::string> ListFolder(const Original& original, const std::string& prefix)
{
    std::vector<std::string> names;
    const int entries = OpenFolderForReading(original);
    if (entries < 0) {
        return names;
    }
    DIR* folder = fdopendir(entries);
    if (folder == nullptr) {
        close(entries);
        return names;
    }
    while (const dirent* entry = readdir(folder)) {
        if (std::strncmp(entry->d_name, prefix.c_str(), prefix.size()) == 0) {
            names.emplace_back(entry->d_name);
        }
    }
    closedir(folder);
    return names;
}

void RemoveInFolder(const Original& original, const std::string& name)
{
    unlinkat(Fd(original.folder), name.c_str(), 0);
}

#if defined(__linux__)
bool WriteRecord(const Handle& file, const std::string& record)
{
    return fsetxattr(Fd(file), RECORD_ATTRIBUTE, record.data(), record.size(), 0) == 0;
}

bool ReadRecord(const Handle& file, std::string& record)
{
    std::vector<char> value;
    if (!AttributeValue(Fd(file), RECORD_ATTRIBUTE, value)) {
        return false;
    }
    record.assign(value.begin(), value.end());
    return true;
}

void ClearRecord(const Handle& file)
{
    fremovexattr(Fd(file), RECORD_ATTRIBUTE);
}
#else
bool WriteRecord(const Handle&, const std::string&)
{
    return false;
}

bool ReadRecord(const Handle&, std::string&)
{
    return false;
}

void ClearRecord(const Handle&) {}
#endif

std::ptrdiff_t Read(const Handle& file, char* buffer, std::size_t size)
{
    for (;;) {
        const ssize_t got = read(Fd(file), buffer, std::min(size, IO_CHUNK));
        if (got >= 0 || errno != EINTR) {
            return got;
        }
    }
}

bool ReadAt(const Handle& file, std::uint64_t offset, char* buffer, std::size_t size, std::size_t& got)
{
    for (;;) {
        const ssize_t read = pread(Fd(file), buffer, std::min(size, IO_CHUNK), static_cast<off_t>(offset));
        if (read >= 0) {
            got = static_cast<std::size_t>(read);
            return true;
        }
        if (errno != EINTR) {
            return false;
        }
    }
}

bool WriteAll(const Handle& file, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t written = write(Fd(file), data, std::min(size, IO_CHUNK));
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

bool WriteAt(const Handle& file, std::uint64_t offset, const char* data, std::size_t size)
{
    while (size > 0) {
        const ssize_t written = pwrite(Fd(file), data, std::min(size, IO_CHUNK), static_cast<off_t>(offset));
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += written;
        offset += static_cast<std::uint64_t>(written);
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

bool AppendAll(const Handle& file, const char* data, std::size_t size)
{
    // Set only now: a file opened for appending would take a write at an
    // offset (the recovery's, the cut back's) as an append as well.
    const int status = fcntl(Fd(file), F_GETFL);
    return status >= 0 && fcntl(Fd(file), F_SETFL, status | O_APPEND) == 0 && WriteAll(file, data, size);
}

bool SizeOf(const Handle& file, std::uint64_t& size)
{
    struct stat info;
    if (fstat(Fd(file), &info) != 0) {
        return false;
    }
    size = static_cast<std::uint64_t>(info.st_size);
    return true;
}

bool Truncate(const Handle& file, std::uint64_t size)
{
    return ftruncate(Fd(file), static_cast<off_t>(size)) == 0;
}

bool Sync(const Handle& file)
{
    return fsync(Fd(file)) == 0;
}

void StartWriteBack(const Handle& file, std::uint64_t offset, std::uint64_t length)
{
#if defined(__linux__)
    sync_file_range(Fd(file), static_cast<off_t>(offset), static_cast<off_t>(length), SYNC_FILE_RANGE_WRITE);
#else
    static_cast<void>(file);
    static_cast<void>(offset);
    static_cast<void>(length);
#endif
}

std::string LastErrorText()
{
    return std::strerror(errno);
}

ErrorKind LastErrorKind()
{
    switch (errno) {
    case ENOENT:
    case ENOTDIR: return ErrorKind::Missing;
    case EACCES:
    case EPERM: return ErrorKind::Denied;
    default: return ErrorKind::Other;
    }
}

unsigned long ProcessId()
{
    return static_cast<unsigned long>(getpid());
}

bool ProcessGone(unsigned long id)
{
    return id > 0 && id <= static_cast<unsigned long>(INT_MAX) && kill(static_cast<pid_t>(id), 0) != 0 &&
           errno == ESRCH;
}

std::uint64_t NowMs()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1000 + static_cast<std::uint64_t>(now.tv_nsec) / 1000000;
}

void PauseMs(unsigned milliseconds)
{
    timespec pause{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
    while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
    }
}

} // namespace file_system
