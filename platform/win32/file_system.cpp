// The Windows steps of file_edit.h. ReplaceFile gives the new content the
// original's name and keeps the original's attributes, security and named
// streams; the lock is a byte-range lock on one byte far beyond any real
// content, so that it keeps other edits out without keeping any reader
// from the file's bytes; temporary files are marked for deletion while they
// are written, so that a process ended half way leaves none. Windows keeps
// no record of an append or an overwrite in progress (see file_edit.h).
//
// Names. A path the caller gives is in the ANSI code page, as the shell
// hands it over, and goes to the system as it is. Every name found here
// (the file's folder and name behind its handle, the temporary folder, the
// entries of a folder) is kept in UTF-8 and used through the wide
// functions: the ANSI code page cannot hold every name a folder may have,
// and a name read back through it would lead nowhere.
#include "platform/file_system.h"
#include "platform/file_edit_testing.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace file_system {

namespace {

// How long the replacement waits, in all, while another program (a virus
// scanner, an indexer, an editor saving) briefly holds the file.
constexpr int REPLACE_ATTEMPTS = 20;
constexpr DWORD REPLACE_PAUSE_MS = 50;
constexpr DWORD IO_CHUNK = 1u << 30;
// The byte the edits lock: the highest offset a lock may name, which no
// file reaches.
constexpr DWORD LOCK_OFFSET_LOW = 0xFFFFFFFEu;
constexpr DWORD LOCK_OFFSET_HIGH = 0x7FFFFFFFu;
constexpr DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// The attributes a user sets on a file that the new content must carry.
constexpr DWORD KEPT_ATTRIBUTES =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

HANDLE Native(const Handle& handle)
{
    return reinterpret_cast<HANDLE>(handle.Get());
}

Handle Own(HANDLE handle)
{
    return Handle(reinterpret_cast<std::intptr_t>(handle));
}

std::wstring Wide(const char* text, UINT codePage)
{
    const int length = MultiByteToWideChar(codePage, 0, text, -1, nullptr, 0);
    if (length <= 0) {
        return std::wstring();
    }
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(codePage, 0, text, -1, &wide[0], length);
    wide.pop_back();
    return wide;
}

// A name found here, as the wide functions take it.
std::wstring Wide(const std::string& name)
{
    return Wide(name.c_str(), CP_UTF8);
}

std::string Utf8(const std::wstring& wide)
{
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    if (length <= 0) {
        return std::string();
    }
    std::string name(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), &name[0], length, nullptr, nullptr);
    return name;
}

// Calls a function that fills a wide buffer and returns the length it
// needs when the buffer is too short, or 0 on failure.
template <typename Fill>
std::wstring Filled(Fill fill)
{
    std::wstring text(MAX_PATH, L'\0');
    DWORD length = fill(&text[0], static_cast<DWORD>(text.size()));
    if (length >= text.size()) {
        text.resize(length + 1);
        length = fill(&text[0], static_cast<DWORD>(text.size()));
    }
    text.resize(length < text.size() ? length : 0);
    return text;
}

// A path the caller gave, made absolute; empty when the system cannot.
std::wstring FullName(const char* path)
{
    const std::wstring given = Wide(path, CP_ACP);
    return Filled(
        [&given](wchar_t* buffer, DWORD size) { return GetFullPathNameW(given.c_str(), size, buffer, nullptr); });
}

Identity IdentityOf(const BY_HANDLE_FILE_INFORMATION& info)
{
    return Identity{info.dwVolumeSerialNumber,
                    (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

// What a name leads to now, the file's identity read from a handle opened
// without any access, so that no sharing mode of another program keeps it
// closed.
enum class Lead { ToFile, Nowhere, Unknown };

Lead IdentityOfFile(HANDLE file, Identity& identity)
{
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? Lead::Nowhere : Lead::Unknown;
    }
    BY_HANDLE_FILE_INFORMATION info;
    const bool known = GetFileInformationByHandle(file, &info) != 0;
    const DWORD error = GetLastError();
    CloseHandle(file);
    if (!known) {
        SetLastError(error);
        return Lead::Unknown;
    }
    identity = IdentityOf(info);
    return Lead::ToFile;
}

// A path as the caller gave it.
Lead IdentityOfPath(const char* path, Identity& identity)
{
    return IdentityOfFile(
        CreateFileA(path, 0, SHARE_ALL, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr), identity);
}

// A name found here.
Lead IdentityOfName(const std::wstring& name, Identity& identity)
{
    return IdentityOfFile(
        CreateFileW(name.c_str(), 0, SHARE_ALL, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr),
        identity);
}

// Whether a name leads to the opened file: Moved when it leads to another
// file or to none, Failed (with the system's reason) when the system cannot
// tell, which no wait would change.
LocateResult Leads(Lead lead, const Identity& found, const Identity& opened)
{
    if (lead == Lead::Unknown) {
        return LocateResult::Failed;
    }
    return lead == Lead::ToFile && found == opened ? LocateResult::Located : LocateResult::Moved;
}

LocateResult NamesTheFile(const char* path, const Original& original)
{
    Identity byPath;
    const LocateResult pathLeads = Leads(IdentityOfPath(path, byPath), byPath, original.identity);
    if (pathLeads != LocateResult::Located) {
        return pathLeads;
    }
    Identity byLeaf;
    return Leads(IdentityOfName(Wide(original.folderPath + "\\" + original.leaf), byLeaf), byLeaf,
                 original.identity);
}

std::wstring InFolder(const Original& original, const std::string& name)
{
    return Wide(original.folderPath + "\\" + name);
}

std::string TemporaryFolder()
{
    std::wstring folder = Filled([](wchar_t* buffer, DWORD size) { return GetTempPathW(size, buffer); });
    while (!folder.empty() && (folder.back() == L'\\' || folder.back() == L'/')) {
        folder.pop_back();
    }
    return folder.empty() ? "." : Utf8(folder);
}

std::wstring StagingPath(const Original& original, const Staging& staging)
{
    return staging.beside ? InFolder(original, staging.name) : Wide(TemporaryFolder() + "\\" + staging.name);
}

// Marks a file to go when its last handle closes, or takes the mark back.
bool DeleteOnClose(HANDLE file, bool remove)
{
    FILE_DISPOSITION_INFO disposition;
    disposition.DeleteFile = remove ? TRUE : FALSE;
    return SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

bool CreateMarked(const std::wstring& path, Handle& file)
{
    HANDLE created = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    if (created == INVALID_HANDLE_VALUE) {
        return false;
    }
    // Without the mark the name stays until it is used or removed; a dead
    // run's is removed by the next edit in the folder.
    DeleteOnClose(created, true);
    file = Own(created);
    return true;
}

// The name of the file behind an opened handle, as a plain drive or network
// path. Wine, unlike Windows, does not mark symbolic links as reparse
// points, so the name given may differ from this one.
bool FinalName(HANDLE file, std::string& name)
{
    const std::wstring resolved = Filled([file](wchar_t* buffer, DWORD size) {
        return GetFinalPathNameByHandleW(file, buffer, size, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    });
    if (resolved.empty()) {
        return false;
    }
    if (resolved.compare(0, 8, L"\\\\?\\UNC\\") == 0) {
        name = "\\" + Utf8(resolved.substr(7));
    } else if (resolved.compare(0, 4, L"\\\\?\\") == 0) {
        name = Utf8(resolved.substr(4));
    } else {
        name = Utf8(resolved);
    }
    return !name.empty();
}

bool Transient(DWORD error)
{
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION || error == ERROR_ACCESS_DENIED ||
           error == ERROR_UNABLE_TO_REMOVE_REPLACED || error == ERROR_UNABLE_TO_MOVE_REPLACEMENT;
}

// Gives the staging file the original's attributes and creation time.
// ReplaceFile does this itself on Windows; wine's renames the file only.
void KeepAttributes(HANDLE original, HANDLE staging)
{
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(original, &info)) {
        return;
    }
    FILE_BASIC_INFO basic = {};
    basic.CreationTime.LowPart = info.ftCreationTime.dwLowDateTime;
    basic.CreationTime.HighPart = static_cast<LONG>(info.ftCreationTime.dwHighDateTime);
    basic.FileAttributes = (info.dwFileAttributes & KEPT_ATTRIBUTES) != 0 ? info.dwFileAttributes & KEPT_ATTRIBUTES
                                                                          : FILE_ATTRIBUTE_NORMAL;
    SetFileInformationByHandle(staging, FileBasicInfo, &basic, sizeof basic);
}

} // namespace

bool Handle::Close()
{
    if (!Valid()) {
        return true;
    }
    HANDLE handle = Native(*this);
    native = INVALID;
    return CloseHandle(handle) != 0;
}

NameLock::~NameLock()
{
    if (native != 0) {
        ReleaseMutex(reinterpret_cast<HANDLE>(native));
        CloseHandle(reinterpret_cast<HANDLE>(native));
    }
}

LockResult LockName(const char* path, unsigned waitMs, NameLock& lock)
{
    // One mutex per file, whatever case and whichever of its long and
    // short names it is written with; a hash keeps long names within the
    // length a mutex name may have. The file itself may be missing for a
    // moment (see NameLock), its folder is not.
    std::wstring full = FullName(path);
    if (full.empty()) {
        full = Wide(path, CP_ACP);
    }
    const std::size_t slash = full.find_last_of(L"\\/");
    if (slash != std::wstring::npos && slash > 0) {
        const std::wstring folder = full.substr(0, slash);
        const std::wstring longFolder = Filled(
            [&folder](wchar_t* buffer, DWORD size) { return GetLongPathNameW(folder.c_str(), buffer, size); });
        if (!longFolder.empty()) {
            full = longFolder + full.substr(slash);
        }
    }
    CharLowerBuffW(&full[0], static_cast<DWORD>(full.size()));
    std::uint64_t hash = 14695981039346656037ull;
    for (const wchar_t c : full) {
        hash = (hash ^ static_cast<std::uint16_t>(c)) * 1099511628211ull;
    }
    char name[64];
    std::snprintf(name, sizeof name, "Local\\galdric-edit-%016llx", static_cast<unsigned long long>(hash));
    HANDLE mutex = CreateMutexA(nullptr, FALSE, name);
    if (mutex == nullptr) {
        return LockResult::Failed;
    }
    // An abandoned mutex is one whose holder died: the name is free.
    const DWORD waited = WaitForSingleObject(mutex, waitMs);
    if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) {
        lock.native = reinterpret_cast<std::intptr_t>(mutex);
        return LockResult::Locked;
    }
    CloseHandle(mutex);
    if (waited == WAIT_TIMEOUT) {
        SetLastError(ERROR_LOCK_VIOLATION);
        return LockResult::Held;
    }
    return LockResult::Failed;
}

OpenResult OpenOriginal(const char* path, bool append, Original& original)
{
    const DWORD attributes = GetFileAttributesA(path);
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return OpenResult::NotRegular;
    }
    // Others may go on reading, writing and renaming the file: the lock,
    // not the sharing, keeps the edits apart, and ReplaceFile must be able
    // to move the original while it is open here.
    HANDLE file = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, SHARE_ALL, nullptr,
                              append ? OPEN_ALWAYS : OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (file == INVALID_HANDLE_VALUE && !append && GetLastError() == ERROR_ACCESS_DENIED) {
        original.writeRefusal = LastErrorText();
        file = CreateFileA(path, GENERIC_READ, SHARE_ALL, nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN,
                           nullptr);
    }
    if (file == INVALID_HANDLE_VALUE) {
        return GetLastError() == ERROR_SHARING_VIOLATION ? OpenResult::Shared : OpenResult::Failed;
    }
    original.file = Own(file);
    // A console, a pipe or a device opens under a name as well.
    if (GetFileType(file) != FILE_TYPE_DISK) {
        return OpenResult::NotRegular;
    }
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(file, &info)) {
        return OpenResult::Failed;
    }
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return OpenResult::NotRegular;
    }
    // Windows keeps even an administrator from writing a read-only file;
    // wine, run by root, would not on its own.
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0) {
        SetLastError(ERROR_ACCESS_DENIED);
        if (append) {
            return OpenResult::Failed;
        }
        if (original.writeRefusal.empty()) {
            original.writeRefusal = LastErrorText();
        }
    }
    original.identity = IdentityOf(info);
    original.links = info.nNumberOfLinks;
    original.writable = original.writeRefusal.empty();
    return OpenResult::Opened;
}

LockResult TryLock(const Original& original)
{
    OVERLAPPED where = {};
    where.Offset = LOCK_OFFSET_LOW;
    where.OffsetHigh = LOCK_OFFSET_HIGH;
    if (LockFileEx(Native(original.file), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &where)) {
        return LockResult::Locked;
    }
    const DWORD error = GetLastError();
    if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING) {
        return LockResult::Held;
    }
    if (error == ERROR_INVALID_FUNCTION || error == ERROR_NOT_SUPPORTED) {
        return LockResult::Unsupported;
    }
    return LockResult::Failed;
}

LocateResult Locate(const char* path, Original& original)
{
    std::string real;
    if (!FinalName(Native(original.file), real)) {
        return LocateResult::Failed;
    }
    const std::size_t slash = real.find_last_of("\\/");
    if (slash == std::string::npos) {
        return LocateResult::Failed;
    }
    original.folderPath = real.substr(0, slash);
    original.leaf = real.substr(slash + 1);
    return NamesTheFile(path, original);
}

bool StillNamed(const char* path, const Original& original)
{
    return NamesTheFile(path, original) == LocateResult::Located;
}

bool CreateStaging(const Original& original, const std::string& name, Staging& staging)
{
    staging.name = name;
    staging.beside = true;
    if (CreateMarked(StagingPath(original, staging), staging.file)) {
        return true;
    }
    staging.beside = false;
    return CreateMarked(StagingPath(original, staging), staging.file);
}

void DiscardStaging(const Original& original, Staging& staging)
{
    staging.file.Close();
    if (!staging.name.empty()) {
        DeleteFileW(StagingPath(original, staging).c_str());
        staging.name.clear();
    }
}

ReplaceResult Replace(Original& original, Staging& staging, const std::string& temporaryName)
{
    if (original.links != 1 || !staging.beside) {
        return ReplaceResult::NotKept;
    }
    KeepAttributes(Native(original.file), Native(staging.file));
    if (!FlushFileBuffers(Native(staging.file))) {
        return ReplaceResult::Failed;
    }
    if (!DeleteOnClose(Native(staging.file), false)) {
        return ReplaceResult::NotKept;
    }
    staging.file.Close();
    const std::wstring target = InFolder(original, original.leaf);
    const std::wstring replacement = StagingPath(original, staging);
    // The original passes through a backup name, so that no failure can
    // leave its name without a file: it either keeps its name or is found
    // under the backup name and put back. For the moment between the two
    // renames the name leads nowhere; the name lock keeps other edits from
    // looking then.
    const std::wstring backup = InFolder(original, temporaryName + ".old");
    DWORD error = ERROR_SUCCESS;
    for (int attempt = 0; attempt < REPLACE_ATTEMPTS; ++attempt) {
        Identity current;
        if (IdentityOfName(target, current) != Lead::ToFile || current != original.identity) {
            error = ERROR_SUCCESS;
            break;
        }
        if (ReplaceFileW(target.c_str(), replacement.c_str(), backup.c_str(), REPLACEFILE_IGNORE_MERGE_ERRORS,
                         nullptr, nullptr)) {
            staging.name.clear();
            // Open here until the edit ends; the former file goes then.
            DeleteFileW(backup.c_str());
            NotifyCommitStep(CommitStep::Renamed);
            return ReplaceResult::Replaced;
        }
        error = GetLastError();
        if (error == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2) {
            MoveFileExW(backup.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
            break;
        }
        if (!Transient(error)) {
            break;
        }
        Sleep(REPLACE_PAUSE_MS);
    }
    // Not replaced: the staging file is read again, for the overwrite in
    // place, from its name.
    HANDLE again = CreateFileW(replacement.c_str(), GENERIC_READ | DELETE, 0, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    if (again == INVALID_HANDLE_VALUE) {
        return ReplaceResult::Failed;
    }
    DeleteOnClose(again, true);
    staging.file = Own(again);
    if (error == ERROR_SUCCESS) {
        return ReplaceResult::Moved;
    }
    return ReplaceResult::NotKept;
}

std::string BackupPath(const std::string& name)
{
    return TemporaryFolder() + "\\" + name;
}

bool CreateBackup(const std::string& path, Handle& backup)
{
    HANDLE file = CreateFileW(Wide(path).c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    backup = Own(file);
    return true;
}

bool OpenBackup(const std::string& path, Handle& backup)
{
    HANDLE file = CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    backup = Own(file);
    return true;
}

bool RemoveFile(const std::string& path)
{
    return DeleteFileW(Wide(path).c_str()) != 0;
}

bool Missing(const char* path)
{
    if (GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES) {
        return false;
    }
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND;
}

bool PlaceOf(const char* path, Original& place)
{
    std::wstring full = FullName(path);
    const std::size_t slash = full.find_last_of(L"\\/");
    if (slash == std::wstring::npos || slash + 1 == full.size()) {
        return false;
    }
    place.leaf = Utf8(full.substr(slash + 1));
    full.resize(slash);
    while (!full.empty() && (full.back() == L'\\' || full.back() == L'/')) {
        full.pop_back();
    }
    place.folderPath = Utf8(full);
    return !place.leaf.empty();
}

bool RenameInFolder(const Original& place, const std::string& from, const std::string& to)
{
    return MoveFileExW(InFolder(place, from).c_str(), InFolder(place, to).c_str(), MOVEFILE_WRITE_THROUGH) != 0;
}

std::vector<std::string> ListFolder(const Original& original, const std::string& prefix)
{
    std::vector<std::string> names;
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(InFolder(original, prefix + "*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return names;
    }
    do {
        names.push_back(Utf8(found.cFileName));
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}

void RemoveInFolder(const Original& original, const std::string& name)
{
    DeleteFileW(InFolder(original, name).c_str());
}

bool WriteRecord(const Handle&, const std::string&)
{
    return false;
}

bool ReadRecord(const Handle&, std::string&)
{
    return false;
}

void ClearRecord(const Handle&) {}

std::ptrdiff_t Read(const Handle& file, char* buffer, std::size_t size)
{
    DWORD got = 0;
    if (!ReadFile(Native(file), buffer, static_cast<DWORD>(std::min<std::size_t>(size, IO_CHUNK)), &got, nullptr)) {
        return -1;
    }
    return static_cast<std::ptrdiff_t>(got);
}

bool ReadAt(const Handle& file, std::uint64_t offset, char* buffer, std::size_t size, std::size_t& got)
{
    OVERLAPPED where = {};
    where.Offset = static_cast<DWORD>(offset);
    where.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD read = 0;
    if (!ReadFile(Native(file), buffer, static_cast<DWORD>(std::min<std::size_t>(size, IO_CHUNK)), &read, &where)) {
        if (GetLastError() != ERROR_HANDLE_EOF) {
            return false;
        }
        read = 0;
    }
    got = read;
    return true;
}

// Writes all of data at the offset where names one, or at the current
// position where it is null.
bool WriteFrom(const Handle& file, const char* data, std::size_t size, OVERLAPPED* where, bool advance)
{
    while (size > 0) {
        DWORD written = 0;
        if (!WriteFile(Native(file), data, static_cast<DWORD>(std::min<std::size_t>(size, IO_CHUNK)), &written,
                       where) ||
            written == 0) {
            return false;
        }
        data += written;
        size -= written;
        if (where != nullptr && advance) {
            const std::uint64_t next =
                ((static_cast<std::uint64_t>(where->OffsetHigh) << 32) | where->Offset) + written;
            where->Offset = static_cast<DWORD>(next);
            where->OffsetHigh = static_cast<DWORD>(next >> 32);
        }
    }
    return true;
}

bool WriteAll(const Handle& file, const char* data, std::size_t size)
{
    return WriteFrom(file, data, size, nullptr, false);
}

bool WriteAt(const Handle& file, std::uint64_t offset, const char* data, std::size_t size)
{
    OVERLAPPED where = {};
    where.Offset = static_cast<DWORD>(offset);
    where.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return WriteFrom(file, data, size, &where, true);
}

bool AppendAll(const Handle& file, const char* data, std::size_t size)
{
    // Both halves of the offset all ones: at the end of the file as it is
    // when the write happens, as for a file opened for appending.
    OVERLAPPED end = {};
    end.Offset = 0xFFFFFFFFu;
    end.OffsetHigh = 0xFFFFFFFFu;
    return WriteFrom(file, data, size, &end, false);
}

bool SizeOf(const Handle& file, std::uint64_t& size)
{
    LARGE_INTEGER length;
    if (!GetFileSizeEx(Native(file), &length)) {
        return false;
    }
    size = static_cast<std::uint64_t>(length.QuadPart);
    return true;
}

bool Truncate(const Handle& file, std::uint64_t size)
{
    LARGE_INTEGER length;
    length.QuadPart = static_cast<LONGLONG>(size);
    return SetFilePointerEx(Native(file), length, nullptr, FILE_BEGIN) && SetEndOfFile(Native(file));
}

bool Sync(const Handle& file)
{
    return FlushFileBuffers(Native(file)) != 0;
}

void StartWriteBack(const Handle&, std::uint64_t, std::uint64_t) {}

std::string LastErrorText()
{
    const DWORD error = GetLastError();
    char* text = nullptr;
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                            FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, error, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    if (length == 0 || text == nullptr) {
        return "Error " + std::to_string(error);
    }
    std::string reason(text, length);
    LocalFree(text);
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' || reason.back() == ' ')) {
        reason.pop_back();
    }
    return reason;
}

ErrorKind LastErrorKind()
{
    switch (GetLastError()) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return ErrorKind::Missing;
    case ERROR_ACCESS_DENIED: return ErrorKind::Denied;
    default: return ErrorKind::Other;
    }
}

unsigned long ProcessId()
{
    return GetCurrentProcessId();
}

bool ProcessGone(unsigned long id)
{
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, id);
    if (process == nullptr) {
        return GetLastError() == ERROR_INVALID_PARAMETER;
    }
    const bool ended = WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
    CloseHandle(process);
    return ended;
}

std::uint64_t NowMs()
{
    return GetTickCount64();
}

void PauseMs(unsigned milliseconds)
{
    Sleep(milliseconds);
}

} // namespace file_system
