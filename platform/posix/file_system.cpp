// The POSIX steps of file_system.h. Linux adds unnamed temporary files
// (O_TMPFILE, named by linkat through /proc at the last moment), folder
// handles that need no read right (O_PATH), extended attributes (the ACL
// among them, copied like any other), getrandom and write-behind; elsewhere
// the same steps fail where they need those, and file_edit.cpp takes the
// other way.
#include "platform/file_system.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <time.h>
#include <unistd.h>
#if defined(__linux__)
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/random.h>
#include <sys/statfs.h>
#include <sys/xattr.h>
#endif

namespace file_system {

namespace {

// Far below the largest count one call may take (Linux moves at most
// 0x7ffff000 bytes per call anyway).
constexpr std::size_t IO_CHUNK = std::size_t(1) << 30;
constexpr char JOURNAL_FOLDER[] = "galdric";

#if defined(O_PATH)
constexpr int FOLDER_ACCESS = O_PATH;
#else
constexpr int FOLDER_ACCESS = O_RDONLY;
#endif

// Every step is handed an open handle: one that is not is its caller's
// fault, never the system's answer.
int Fd(const Handle& handle)
{
    assert(handle.Valid());
    return static_cast<int>(handle.Get());
}

int FolderFd(const Folder& folder)
{
    return Fd(folder.handle);
}

Identity IdentityOf(const struct stat& info)
{
    return Identity{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

Facts FactsOf(const struct stat& info)
{
    Facts facts;
    facts.regular = S_ISREG(info.st_mode);
    facts.folder = S_ISDIR(info.st_mode);
    facts.link = S_ISLNK(info.st_mode);
    facts.links = static_cast<unsigned long>(info.st_nlink);
    facts.size = static_cast<std::uint64_t>(info.st_size);
    facts.ownedByUser = info.st_uid == geteuid();
    facts.privateMode = (info.st_mode & 07777 & ~static_cast<mode_t>(S_IRUSR | S_IWUSR)) == 0;
    facts.writableByOthers = (info.st_mode & (S_IWGRP | S_IWOTH)) != 0;
    return facts;
}

// A folder opened for reading its entries or flushing them; the folder
// handle itself may not allow either.
int OpenFolderForReading(const Folder& folder)
{
    return openat(FolderFd(folder), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

bool Opened(int fd, Handle& handle)
{
    if (fd < 0) {
        return false;
    }
    handle = Handle(fd);
    return true;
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
        if (size == 0) {
            return true;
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

// The attributes of original on staging, and none that staging got from
// its folder (a default ACL) and the original lacks: that would change the
// file as much as a lost attribute.
bool CopyAttributes(int original, int staging)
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
    std::vector<char> value;
    for (const std::string& name : wanted) {
        if (!AttributeValue(original, name, value) ||
            fsetxattr(staging, name.c_str(), value.data(), value.size(), 0) != 0) {
            return false;
        }
    }
    return true;
}
#endif

#if defined(O_PATH)
// Opens what fd looks at (an O_PATH descriptor) with flags: the same file,
// whatever its name leads to by now.
int Reopen(int fd, int flags)
{
    char self[64];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    return open(self, flags);
}
#endif

// A folder on the journal's path (as OpenSSH's StrictModes trusts a key
// file's): the user's or the system's, and writable by no one else, unless
// it is the system's with the sticky bit (/tmp), in which no one else may
// rename or remove what is the user's.
bool TrustedFolder(const struct stat& info)
{
    const bool owner = info.st_uid == geteuid() || info.st_uid == 0;
    const bool sticky = info.st_uid == 0 && (info.st_mode & S_ISVTX) != 0;
    return S_ISDIR(info.st_mode) && owner && ((info.st_mode & (S_IWGRP | S_IWOTH)) == 0 || sticky);
}

// Whether every folder of path that exists is trusted, from the root
// down; resolved is path with the links of that part resolved.
bool TrustedPath(const std::string& path, std::string& resolved)
{
    // The part that exists, behind its links, and what is still to be made.
    std::string existing = path;
    std::string missing;
    char* real = nullptr;
    while ((real = realpath(existing.c_str(), nullptr)) == nullptr) {
        const std::size_t slash = existing.rfind('/');
        if (errno != ENOENT || slash == std::string::npos || existing.size() <= 1) {
            return false;
        }
        missing = existing.substr(slash) + missing;
        existing = slash == 0 ? "/" : existing.substr(0, slash);
    }
    resolved = real;
    std::free(real);
    // "/" first, then each folder below it down to the last.
    for (std::size_t end = 1; end != std::string::npos; end = resolved.find('/', end + 1)) {
        struct stat info;
        if (lstat(resolved.substr(0, end).c_str(), &info) != 0 || !TrustedFolder(info)) {
            return false;
        }
    }
    struct stat last;
    if (lstat(resolved.c_str(), &last) != 0 || !TrustedFolder(last)) {
        return false;
    }
    if (resolved == "/") {
        resolved.clear();
    }
    resolved += missing;
    return true;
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

LockResult System::LockName(const char*, unsigned, NameLock&) const
{
    return LockResult::Unsupported;
}

OpenResult System::OpenOriginal(const char* path, bool append, Original& original) const
{
    // Opening a device or a FIFO can act on it: what the name leads to is
    // looked at first, and only a regular file is opened, the very one
    // that was looked at.
    const int flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    struct stat info;
#if defined(O_PATH)
    Handle look;
    const bool looked = Opened(open(path, O_PATH | O_CLOEXEC), look);
    if (looked && fstat(Fd(look), &info) != 0) {
        return OpenResult::Failed;
    }
    if (looked && !S_ISREG(info.st_mode)) {
        return OpenResult::NotRegular;
    }
    // Without /proc a descriptor cannot be opened again; the name is then
    // opened after the look, and what was opened is looked at again below.
    const auto openAs = [&](int access) {
        const int fd = looked ? Reopen(Fd(look), access | flags) : -1;
        return fd >= 0 || !looked || errno != ENOENT ? fd : open(path, access | flags);
    };
#else
    const bool looked = stat(path, &info) == 0;
    if (looked && !S_ISREG(info.st_mode)) {
        return OpenResult::NotRegular;
    }
    const auto openAs = [&](int access) { return open(path, access | flags); };
#endif
    int fd;
    if (append) {
        // Read as well: the append looks at the file's first and last bytes.
        // A missing file is made new, so that nothing else is opened in its
        // place; a name that leads nowhere (a link to a missing file) has
        // its target made.
        fd = looked ? openAs(O_RDWR) : open(path, O_RDWR | O_CREAT | O_EXCL | flags, 0666);
        if (!looked && fd < 0 && errno == EEXIST) {
            fd = open(path, O_RDWR | O_CREAT | flags, 0666);
        }
    } else {
        if (!looked) {
            return OpenResult::Failed;
        }
        fd = openAs(O_RDWR);
        if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS || errno == ETXTBSY)) {
            original.writeRefusal = std::strerror(errno);
            fd = openAs(O_RDONLY);
        }
    }
    if (fd < 0) {
        return OpenResult::Failed;
    }
    original.file = Handle(fd);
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

LockResult System::TryLock(const Original& original) const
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

bool System::OthersWriting(const Original&) const
{
    return false;
}

bool System::OpenWriter(const Original& original, Handle& writer) const
{
    const int status = fcntl(Fd(original.file), F_GETFL);
    if (status < 0) {
        return false;
    }
    if ((status & O_ACCMODE) != O_RDWR) {
        errno = EBADF;
        return false;
    }
    return Opened(fcntl(Fd(original.file), F_DUPFD_CLOEXEC, 0), writer);
}

LocateResult System::Locate(const char* path, Original& original) const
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
    original.folder.path = slash == 0 ? "/" : real.substr(0, slash);
    original.leaf = real.substr(slash + 1);
    if (!Opened(open(original.folder.path.c_str(), FOLDER_ACCESS | O_DIRECTORY | O_CLOEXEC), original.folder.handle)) {
        return LocateResult::Failed;
    }
    return StillNamed(path, original) ? LocateResult::Located : LocateResult::Moved;
}

bool System::StillNamed(const char* path, const Original& original) const
{
    struct stat byPath;
    Identity byLeaf;
    return stat(path, &byPath) == 0 && IdentityOf(byPath) == original.identity &&
           IdentityIn(original.folder, original.leaf, byLeaf) && byLeaf == original.identity;
}

bool System::IdentityIn(const Folder& folder, const std::string& name, Identity& identity) const
{
    struct stat info;
    if (fstatat(FolderFd(folder), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        return false;
    }
    identity = IdentityOf(info);
    return true;
}

bool System::CreateUnnamed(const Folder& folder, Handle& file) const
{
#if defined(O_TMPFILE)
    return Opened(openat(FolderFd(folder), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600), file);
#else
    static_cast<void>(folder);
    static_cast<void>(file);
    errno = EOPNOTSUPP;
    return false;
#endif
}

bool System::CreateNamed(const Folder& folder, const std::string& name, Handle& file) const
{
    return Opened(openat(FolderFd(folder), name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600),
                  file);
}

bool System::NameUnnamed(const Folder& folder, const Handle& file, const std::string& name) const
{
    char self[64];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", Fd(file));
    return linkat(AT_FDCWD, self, FolderFd(folder), name.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

bool System::DeleteOnClose(const Handle&, bool) const
{
    return true;
}

bool System::OpenNamed(const Folder& folder, const std::string& name, Handle& file) const
{
    return Opened(openat(FolderFd(folder), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC), file);
}

bool System::OpenToAppend(const Folder& folder, const std::string& name, Handle& file, Identity& identity) const
{
    struct stat info;
    if (!Opened(openat(FolderFd(folder), name.c_str(), O_RDWR | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC),
                file) ||
        fstat(Fd(file), &info) != 0) {
        return false;
    }
    identity = IdentityOf(info);
    return true;
}

bool System::StateOf(const Handle& file, FileState& state) const
{
    struct stat info;
    if (fstat(Fd(file), &info) != 0) {
        return false;
    }
    state.size = static_cast<std::uint64_t>(info.st_size);
    state.modified = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    state.changed = static_cast<std::int64_t>(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec;
    return true;
}

bool System::StampOf(const Handle& file, Stamp& stamp) const
{
    struct stat info;
    if (fstat(Fd(file), &info) != 0) {
        return false;
    }
    stamp = Stamp();
    stamp.changed = static_cast<std::uint64_t>(info.st_ctim.tv_sec) * 1000000000 +
                    static_cast<std::uint64_t>(info.st_ctim.tv_nsec);
#if defined(__linux__)
    // The statfs id comes from the file system itself (ext4 its UUID, a
    // tmpfs a random one per mount), not from the device number.
    struct statfs system;
    if (fstatfs(Fd(file), &system) != 0) {
        return false;
    }
    std::uint32_t id[2];
    static_assert(sizeof id == sizeof system.f_fsid, "two words of file system id");
    std::memcpy(id, &system.f_fsid, sizeof id);
    stamp.fileSystem = static_cast<std::uint64_t>(id[0]) << 32 | id[1];
    // Where the file system keeps no generation or birth time, the other
    // parts of the stamp are all there is.
    int generation = 0;
    if (ioctl(Fd(file), FS_IOC_GETVERSION, &generation) == 0) {
        stamp.generation = static_cast<std::uint32_t>(generation);
    }
    struct statx extended;
    if (statx(Fd(file), "", AT_EMPTY_PATH, STATX_BTIME, &extended) == 0 && (extended.stx_mask & STATX_BTIME) != 0) {
        stamp.created = static_cast<std::uint64_t>(extended.stx_btime.tv_sec) * 1000000000 + extended.stx_btime.tv_nsec;
    }
#else
    struct statvfs system;
    if (fstatvfs(Fd(file), &system) != 0) {
        return false;
    }
    stamp.fileSystem = static_cast<std::uint64_t>(system.f_fsid);
#endif
    return true;
}

bool System::RemoveNamed(const Folder& folder, const std::string& name) const
{
    return unlinkat(FolderFd(folder), name.c_str(), 0) == 0;
}

bool System::CarryMetadata(const Original& original, const Handle& staging) const
{
    const int from = Fd(original.file);
    const int to = Fd(staging);
    struct stat wanted;
    struct stat made;
    if (fstat(from, &wanted) != 0 || fstat(to, &made) != 0) {
        return false;
    }
    // The owner first: a change of owner clears the set-id bits.
    if ((made.st_uid != wanted.st_uid || made.st_gid != wanted.st_gid) && fchown(to, wanted.st_uid, wanted.st_gid) != 0) {
        return false;
    }
    if (fchmod(to, wanted.st_mode & 07777) != 0) {
        return false;
    }
#if defined(__linux__)
    // The ACL last: it sets the group bits to its mask, the original's own.
    if (!CopyAttributes(from, to)) {
        return false;
    }
#endif
    // The system may drop what it does not allow (a set-group-id bit of a
    // group the user is not in) without failing.
    if (fstat(to, &made) != 0) {
        return false;
    }
    if (made.st_uid != wanted.st_uid || made.st_gid != wanted.st_gid ||
        (made.st_mode & 07777) != (wanted.st_mode & 07777)) {
        errno = EPERM;
        return false;
    }
    return true;
}

RenameResult System::RenameOver(const Folder& folder, const std::string& from, const std::string& to,
                                const std::string&) const
{
    assert(!from.empty() && !to.empty() && from != to);
    return renameat(FolderFd(folder), from.c_str(), FolderFd(folder), to.c_str()) == 0 ? RenameResult::Renamed
                                                                                        : RenameResult::Refused;
}

bool System::RenameReplacing(const Folder& folder, const std::string& from, const std::string& to) const
{
    return renameat(FolderFd(folder), from.c_str(), FolderFd(folder), to.c_str()) == 0;
}

bool System::RenameInFolder(const Folder& folder, const std::string& from, const std::string& to) const
{
    // A plain rename would take a name that was given meanwhile.
    if (linkat(FolderFd(folder), from.c_str(), FolderFd(folder), to.c_str(), 0) != 0) {
        return false;
    }
    unlinkat(FolderFd(folder), from.c_str(), 0);
    return true;
}

SyncResult System::SyncFolder(const Folder& folder) const
{
    // A folder that may not be read cannot be flushed by anyone, and some
    // file systems flush folders on their own and refuse the call.
    const int entries = OpenFolderForReading(folder);
    if (entries < 0) {
        return SyncResult::Unsupported;
    }
    const int synced = fsync(entries);
    const int error = errno;
    close(entries);
    if (synced == 0) {
        return SyncResult::Synced;
    }
    errno = error;
    return error == EINVAL || error == ENOTSUP || error == EBADF ? SyncResult::Unsupported : SyncResult::Failed;
}

bool System::PlaceOf(const char* path, Folder& folder, std::string& leaf) const
{
    const std::string name = path;
    const std::size_t slash = name.rfind('/');
    folder.path = slash == std::string::npos ? "." : slash == 0 ? "/" : name.substr(0, slash);
    leaf = slash == std::string::npos ? name : name.substr(slash + 1);
    return !leaf.empty() && Opened(open(folder.path.c_str(), FOLDER_ACCESS | O_DIRECTORY | O_CLOEXEC), folder.handle);
}

bool System::JournalPath(std::string& path) const
{
    // XDG base directories ignore a relative path; a shell started without
    // HOME has the user's home as the system knows it. A place another
    // user controls is not taken (sudo -E hands root the user's HOME):
    // root then has its own account's home.
    std::vector<std::string> bases;
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state != nullptr && state[0] == '/') {
        bases.emplace_back(state);
    }
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') {
        bases.push_back(std::string(home) + "/.local/state");
    }
    const passwd* user = getpwuid(geteuid());
    if (user != nullptr && user->pw_dir != nullptr && user->pw_dir[0] == '/') {
        bases.push_back(std::string(user->pw_dir) + "/.local/state");
    }
    for (const std::string& base : bases) {
        std::string trusted;
        if (TrustedPath(base, trusted)) {
            path = trusted + "/" + JOURNAL_FOLDER;
            return true;
        }
    }
    path = bases.empty() ? std::string() : bases.front() + "/" + JOURNAL_FOLDER;
    errno = bases.empty() ? ENOENT : EPERM;
    return false;
}

MakeResult System::MakeFolder(const std::string& path) const
{
    if (mkdir(path.c_str(), 0700) == 0) {
        return MakeResult::Made;
    }
    return errno == EEXIST ? MakeResult::Exists : MakeResult::Failed;
}

bool System::OpenFolder(const std::string& path, Folder& folder, Facts& facts) const
{
    struct stat info;
    if (!Opened(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC), folder.handle) ||
        fstat(FolderFd(folder), &info) != 0) {
        return false;
    }
    folder.path = path;
    facts = FactsOf(info);
    return true;
}

bool System::OpenEntry(const Folder& folder, const std::string& name, Handle& file, Facts& facts) const
{
    struct stat info;
    if (!Opened(openat(FolderFd(folder), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC),
                file) ||
        fstat(Fd(file), &info) != 0) {
        return false;
    }
    facts = FactsOf(info);
    return true;
}

bool System::ListFolder(const Folder& folder, const std::string& prefix, std::vector<std::string>& names) const
{
    names.clear();
    const int entries = OpenFolderForReading(folder);
    if (entries < 0) {
        return false;
    }
    DIR* listing = fdopendir(entries);
    if (listing == nullptr) {
        close(entries);
        return false;
    }
    while (const dirent* entry = readdir(listing)) {
        if (std::strncmp(entry->d_name, prefix.c_str(), prefix.size()) == 0) {
            names.emplace_back(entry->d_name);
        }
    }
    closedir(listing);
    return true;
}

bool System::Random(void* bytes, std::size_t size) const
{
#if defined(__linux__)
    char* at = static_cast<char*>(bytes);
    while (size > 0) {
        const ssize_t got = getrandom(at, size, 0);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        at += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
#else
    return getentropy(bytes, size) == 0;
#endif
}

std::ptrdiff_t System::Read(const Handle& file, char* buffer, std::size_t size) const
{
    for (;;) {
        const ssize_t got = read(Fd(file), buffer, std::min(size, IO_CHUNK));
        if (got >= 0 || errno != EINTR) {
            return got;
        }
    }
}

bool System::ReadAt(const Handle& file, std::uint64_t offset, char* buffer, std::size_t size, std::size_t& got) const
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

bool System::WriteAll(const Handle& file, const char* data, std::size_t size) const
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

bool System::WriteAt(const Handle& file, std::uint64_t offset, const char* data, std::size_t size) const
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

bool System::AppendAll(const Handle& file, const char* data, std::size_t size) const
{
    // Set only now: a file opened for appending would take a write at an
    // offset (the recovery's, the cut back's) as an append as well.
    const int status = fcntl(Fd(file), F_GETFL);
    return status >= 0 && fcntl(Fd(file), F_SETFL, status | O_APPEND) == 0 && WriteAll(file, data, size);
}

bool System::SizeOf(const Handle& file, std::uint64_t& size) const
{
    struct stat info;
    if (fstat(Fd(file), &info) != 0) {
        return false;
    }
    size = static_cast<std::uint64_t>(info.st_size);
    return true;
}

bool System::Truncate(const Handle& file, std::uint64_t size) const
{
    return ftruncate(Fd(file), static_cast<off_t>(size)) == 0;
}

bool System::Sync(const Handle& file) const
{
    return fsync(Fd(file)) == 0;
}

void System::StartWriteBack(const Handle& file, std::uint64_t offset, std::uint64_t length) const
{
#if defined(__linux__)
    sync_file_range(Fd(file), static_cast<off_t>(offset), static_cast<off_t>(length), SYNC_FILE_RANGE_WRITE);
#else
    static_cast<void>(file);
    static_cast<void>(offset);
    static_cast<void>(length);
#endif
}

std::uint64_t System::NowMs() const
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1000 + static_cast<std::uint64_t>(now.tv_nsec) / 1000000;
}

void System::PauseMs(unsigned milliseconds) const
{
    timespec pause{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
    while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
    }
}

const System& NativeSystem()
{
    static const System native;
    return native;
}

std::string InFolder(const Folder& folder, const std::string& name)
{
    return folder.path == "/" ? "/" + name : folder.path + "/" + name;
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

} // namespace file_system
