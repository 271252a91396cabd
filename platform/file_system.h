// The system calls behind file_edit.h, one implementation per platform
// (posix/file_system.cpp, win32/file_system.cpp). file_edit.cpp holds the
// order of the steps and what a failure of each means; the functions here
// do one system step each and report failure by returning false, leaving
// the system's error for LastErrorText().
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

// A lock on a file's name rather than on the file: on Windows a named
// mutex. ReplaceFile cannot rename over a file that others hold open (the
// edits waiting for the lock do), so it moves the original aside first, and
// for that moment the name leads nowhere; an edit that opened the name then
// would find the file missing, an append would create a new one. POSIX
// renames in one step and needs none.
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

// The file an edit or an append works on, opened once by its name.
struct Original {
    NameLock name;
    Handle file;
    Identity identity;
    unsigned long links = 0;
    // Opened for writing as well as for reading; when not, writeRefusal
    // holds the system's reason.
    bool writable = false;
    std::string writeRefusal;
    // Where the file is, behind any symbolic links, found after the lock
    // was granted: its folder (POSIX: open, so that later steps cannot be
    // led elsewhere by a changed path) and its name in that folder. On
    // Windows these, and every name this seam finds or makes, are UTF-8,
    // whereas a path that a caller gives is in the ANSI code page.
    Handle folder;
    std::string folderPath;
    std::string leaf;
};

// A file the new content is written to before it becomes the original's.
struct Staging {
    Handle file;
    // In the original's folder, so that it can take the original's name.
    bool beside = false;
    // Its name, where it has one that must be removed when it is not used;
    // empty for an unnamed file.
    std::string name;
};

enum class OpenResult { Opened, NotRegular, Shared, Failed };
enum class LockResult { Locked, Held, Unsupported, Failed };
enum class LocateResult { Located, Moved, Failed };
// Unconfirmed: the new content has the name, but the system could not
// confirm that the change is on disk.
enum class ReplaceResult { Replaced, NotKept, Moved, Failed, Unconfirmed };

// Opens what path names without waiting, for reading and writing where
// allowed (append: for appending, created when missing). Anything but a
// regular file is refused, before it is opened where the system can tell.
// Shared: another program holds the file in a way that keeps it closed
// for now (Windows sharing).
OpenResult OpenOriginal(const char* path, bool append, Original& original);

// Takes the lock on the name path gives, waiting at most waitMs; Held when
// the wait ran out.
LockResult LockName(const char* path, unsigned waitMs, NameLock& lock);

// Tries once to take the exclusive lock on the opened file.
LockResult TryLock(const Original& original);

// Finds the opened file's folder and name. Moved: path, or the name found,
// no longer leads to the opened file.
LocateResult Locate(const char* path, Original& original);

// True while path, and the name found by Locate, both lead to the opened file.
bool StillNamed(const char* path, const Original& original);

// Creates the staging file, beside the original where its folder takes a
// new file, in the system's temporary folder otherwise. name is the name
// to use where the file must have one.
bool CreateStaging(const Original& original, const std::string& name, Staging& staging);

// Removes a staging file that was not used.
void DiscardStaging(const Original& original, Staging& staging);

// Gives the original's name to the staging file when that keeps the file
// as it was (see file_edit.h); NotKept when it would not or the system
// refused the rename, with the original untouched and the staging file
// still readable from its start. temporaryName is the short name the
// staging file may pass through.
ReplaceResult Replace(Original& original, Staging& staging, const std::string& temporaryName);

// Where a copy of the original's content named `name` lives: the system's
// temporary folder.
std::string BackupPath(const std::string& name);
// Creates that file, which must not exist yet.
bool CreateBackup(const std::string& path, Handle& backup);
bool OpenBackup(const std::string& path, Handle& backup);
bool RemoveFile(const std::string& path);

// True when path leads to no file at all.
bool Missing(const char* path);

// The folder and name that path gives, as written, without a file there.
bool PlaceOf(const char* path, Original& place);

// Gives a file of the folder another name there, unless that is taken.
bool RenameInFolder(const Original& place, const std::string& from, const std::string& to);

// Names in the original's folder that start with prefix, and their removal.
std::vector<std::string> ListFolder(const Original& original, const std::string& prefix);
void RemoveInFolder(const Original& original, const std::string& name);

// The record of an append or overwrite in progress, kept on the file itself
// (see file_edit.h); false where the system keeps none.
bool WriteRecord(const Handle& file, const std::string& record);
bool ReadRecord(const Handle& file, std::string& record);
void ClearRecord(const Handle& file);

std::ptrdiff_t Read(const Handle& file, char* buffer, std::size_t size);
bool ReadAt(const Handle& file, std::uint64_t offset, char* buffer, std::size_t size, std::size_t& got);
bool WriteAll(const Handle& file, const char* data, std::size_t size);
bool WriteAt(const Handle& file, std::uint64_t offset, const char* data, std::size_t size);
// Writes at the end of the file whatever its length has become.
bool AppendAll(const Handle& file, const char* data, std::size_t size);
bool SizeOf(const Handle& file, std::uint64_t& size);
bool Truncate(const Handle& file, std::uint64_t size);
bool Sync(const Handle& file);
// Asks the system to start putting a written range on disk, so that the
// final Sync has little left to wait for.
void StartWriteBack(const Handle& file, std::uint64_t offset, std::uint64_t length);

// The system's words for the error of the last call that failed on this
// thread.
std::string LastErrorText();

// That error, where a user knows it by a name of its own.
enum class ErrorKind { Other, Missing, Denied };
ErrorKind LastErrorKind();

unsigned long ProcessId();
// True when no process of that id runs any more.
bool ProcessGone(unsigned long id);

std::uint64_t NowMs();
void PauseMs(unsigned milliseconds);

} // namespace file_system
