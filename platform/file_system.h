// The system calls behind file_edit.h: the class System, one step per
// function, implemented once per platform (posix/file_system.cpp,
// win32/file_system.cpp). Every choice between steps (which path to take,
// what a failure means, how often to try again, what to trust) is made by
// file_edit.cpp and journal.cpp; a step only does what it is told and
// reports failure by returning false (or a result naming the failure),
// leaving the system's error for LastErrorText(). An edit is handed the
// System it runs on, so that a test can hand it one whose steps fail.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace file_system {

// An open file or folder (a descriptor or a HANDLE), closed with it.
class Handle {
public:
    Handle() = default;
    explicit Handle(std::intptr_t native) : native(native) {}
    ~Handle() { Close(); }
    Handle(Handle&& other) noexcept : native(other.native) { other.native = INVALID; }
    Handle& operator=(Handle&& other) noexcept
    {
        if (this != &other) {
            Close();
            native = other.native;
            other.native = INVALID;
        }
        return *this;
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    bool Valid() const { return native != INVALID; }
    std::intptr_t Get() const { return native; }
    // False when the system reported an error on closing.
    bool Close();

private:
    static constexpr std::intptr_t INVALID = -1;
    std::intptr_t native = INVALID;
};

// A lock on the names of a file's folder rather than on the file: on
// Windows a named mutex, one per folder, named by the folder's file index,
// so that every way of writing the folder (a short name, a drive alias,
// the "\\?\" form) finds the same one. ReplaceFile cannot rename over a
// file that others hold open (the edits waiting for the lock do), so it
// moves the original aside first, and for that moment the name leads
// nowhere; an edit that opened the name then would find the file missing,
// an append would create a new one. POSIX renames in one step and needs
// none.
class NameLock {
public:
    NameLock() = default;
    ~NameLock();
    NameLock(NameLock&& other) noexcept : native(other.native) { other.native = 0; }
    NameLock& operator=(NameLock&& other) noexcept
    {
        std::swap(native, other.native);
        return *this;
    }
    NameLock(const NameLock&) = delete;
    NameLock& operator=(const NameLock&) = delete;

    std::intptr_t native = 0;
};

// What tells one file from another beyond its name: the device and inode
// on POSIX, the volume serial number and file index on Windows.
struct Identity {
    std::uint64_t volume = 0;
    std::uint64_t file = 0;
    bool operator==(const Identity& other) const { return volume == other.volume && file == other.file; }
    bool operator!=(const Identity& other) const { return !(*this == other); }
};

// A folder, by its path and (POSIX) opened, so that steps in it cannot be
// led elsewhere by a changed path.
struct Folder {
    Handle handle;
    std::string path;
};

// The file an edit or an append works on, opened once by its name.
struct Original {
    NameLock name;
    Identity identity;
    unsigned long links = 0;
    // Read and locked through, and on POSIX opened for writing as well
    // where allowed. On Windows an edit's has no write access, so that
    // OthersWriting can tell another program's writing handle from this
    // one; OpenWriter gives one that may write.
    Handle file;
    // May be written (OpenWriter succeeds); when not, writeRefusal holds
    // the system's reason.
    bool writable = false;
    std::string writeRefusal;
    // Where the file is, behind any symbolic links, found after the lock
    // was granted: its folder and its name in that folder. On Windows
    // these, and every name this seam finds or makes, are UTF-8, whereas a
    // path that a caller gives is in the ANSI code page.
    Folder folder;
    std::string leaf;
};

// What a file or folder is, as the system tells it of an open handle.
struct Facts {
    bool regular = false;
    bool folder = false;
    // A symbolic link or (Windows) any reparse point, opened as itself.
    bool link = false;
    unsigned long links = 0;
    std::uint64_t size = 0;
    // Owned by the user this process runs as.
    bool ownedByUser = false;
    // POSIX: no permission bits beyond the owner's read and write.
    // Windows: always true, the folder's ACL guards the entries.
    bool privateMode = false;
    // Someone other than the user (and, on Windows, the system and the
    // administrators) may create or change entries in it.
    bool writableByOthers = false;
};

// What tells whether a program wrote the file between two looks: its
// size, its last write time and its change time, which every write moves
// (a program may keep the size and set the last write time back). Times in
// the system's own units.
struct FileState {
    std::uint64_t size = 0;
    std::int64_t modified = 0;
    std::int64_t changed = 0;
    bool operator==(const FileState& other) const
    {
        return size == other.size && modified == other.modified && changed == other.changed;
    }
    bool operator!=(const FileState& other) const { return !(*this == other); }
};

// What a journal record knows its file by beyond its Identity, so that a
// file that takes the same numbers later (an inode number handed on, a
// file system mounted anew) is never taken for it: the file system's own
// identity (POSIX the statfs id, Windows the volume serial number), the
// file's generation and creation stamps where the system keeps them (0
// where not), and its change time, which only moves forward for one file.
struct Stamp {
    std::uint64_t fileSystem = 0;
    std::uint64_t generation = 0;
    std::uint64_t created = 0;
    std::uint64_t changed = 0;
};

enum class OpenResult { Opened, NotRegular, Shared, Failed };
enum class LockResult { Locked, Held, Unsupported, Failed };
enum class LocateResult { Located, Moved, Failed };
// Transient: another program holds the file for a moment (Windows);
// MovedAside: the original was moved to the aside name and the new
// content could not take its name (Windows).
enum class RenameResult { Renamed, Transient, Refused, MovedAside };
enum class MakeResult { Made, Exists, Failed };
// Unsupported: the file system flushes folders on its own, or refuses the
// call on folders; the rename is then as safe as the system makes it.
enum class SyncResult { Synced, Unsupported, Failed };

// The steps, declared from their list (system_steps.def, where each is
// described).
class System {
public:
    virtual ~System() = default;

#define SYSTEM_STEP(Result, Name, Parameters, Arguments, Failed) virtual Result Name Parameters const;
#include "platform/system_steps.def"
};

// The system itself.
const System& NativeSystem();

// The full path of name in folder, as the user would write it.
std::string InFolder(const Folder& folder, const std::string& name);

// The system's words for the error of the last call that failed on this
// thread.
std::string LastErrorText();

// That error, where a user knows it by a name of its own.
enum class ErrorKind { Other, Missing, Denied };
ErrorKind LastErrorKind();

unsigned long ProcessId();

} // namespace file_system
