// The Windows steps of file_system.h. ReplaceFile gives the new content the
// original's name and keeps the original's attributes, security and named
// streams; the lock is a byte-range lock on one byte far beyond any real
// content, so that it keeps other edits out without keeping any reader
// from the file's bytes; temporary files are marked for deletion while they
// are written, so that a process ended half way leaves none. Windows has
// no unnamed files and no flush of a folder; what a folder holds is guarded
// by its ACL, which OpenFolder reads.
//
// Names. A path the caller gives is in the ANSI code page, as the shell
// hands it over. Every name found here (the file's folder and name behind
// its handle, the temporary folder, the entries of a folder) is kept in
// UTF-8: the ANSI code page cannot hold every name a folder may have, and a
// name read back through it would lead nowhere. Both go to the system
// through the wide functions in the "\\?\" form of their full path
// (LongForm), which the system takes at any length: the ANSI functions, and
// the wide ones given a plain path, stop at MAX_PATH (260) characters.
#include "platform/file_system.h"

#include <windows.h>

#include <aclapi.h>
#include <bcrypt.h>

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <string>

namespace file_system {

namespace {

constexpr char JOURNAL_FOLDER[] = "\\Galdric";
// What lets a holder add, change or remove entries of a folder, or take it
// over.
constexpr DWORD CHANGES_ENTRIES = FILE_ADD_FILE | FILE_ADD_SUBDIRECTORY | FILE_DELETE_CHILD | FILE_WRITE_DATA |
                                  FILE_APPEND_DATA | DELETE | WRITE_DAC | WRITE_OWNER | GENERIC_WRITE | GENERIC_ALL;
constexpr DWORD IO_CHUNK = 1u << 30;
// The byte the edits lock: the highest offset a lock may name, which no
// file reaches.
constexpr DWORD LOCK_OFFSET_LOW = 0xFFFFFFFEu;
constexpr DWORD LOCK_OFFSET_HIGH = 0x7FFFFFFFu;
constexpr DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// The attributes a user sets on a file that the new content must carry.
constexpr DWORD KEPT_ATTRIBUTES =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

// Every step is handed an open handle: one that is not is its caller's
// fault, never the system's answer.
HANDLE Native(const Handle& handle)
{
    assert(handle.Valid());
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

// A path that the system takes as written: "\\?\" and "\??\" name the
// object itself, "\\.\" a device.
bool Verbatim(const std::wstring& path)
{
    return path.compare(0, 4, L"\\\\?\\") == 0 || path.compare(0, 4, L"\\??\\") == 0 ||
           path.compare(0, 4, L"\\\\.\\") == 0;
}

// A path made absolute as the system makes it before it opens one: ".."
// and "." read, trailing dots and blanks cut, a device name ("NUL") turned
// into its "\\.\" form; a verbatim path as it is. Empty when the system
// cannot.
std::wstring FullPath(const std::wstring& path)
{
    if (Verbatim(path)) {
        return path;
    }
    return Filled(
        [&path](wchar_t* buffer, DWORD size) { return GetFullPathNameW(path.c_str(), size, buffer, nullptr); });
}

// The form of a path that the wide functions take at any length, up to the
// system's 32,767 characters rather than MAX_PATH: its full path behind
// "\\?\" (a network path behind "\\?\UNC\"). The full path is what the
// system would open for the short form too.
std::wstring LongForm(const std::wstring& path)
{
    const std::wstring full = FullPath(path);
    if (full.empty() || Verbatim(full)) {
        return full.empty() ? path : full;
    }
    if (full.compare(0, 2, L"\\\\") == 0) {
        return L"\\\\?\\UNC\\" + full.substr(2);
    }
    if (full.size() >= 3 && full[1] == L':' && full[2] == L'\\') {
        return L"\\\\?\\" + full;
    }
    return full;
}

// A path the caller gave (in the ANSI code page), as the wide functions
// take it.
std::wstring Given(const char* path)
{
    return LongForm(Wide(path, CP_ACP));
}

// A name found here (in UTF-8), as the wide functions take it.
std::wstring Wide(const std::string& name)
{
    return LongForm(Wide(name.c_str(), CP_UTF8));
}

// A path the caller gave, made absolute; empty when the system cannot.
std::wstring FullName(const char* path)
{
    return FullPath(Wide(path, CP_ACP));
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
        CreateFileW(Given(path).c_str(), 0, SHARE_ALL, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr),
        identity);
}

// A name found here; flags: whether a link is followed.
Lead IdentityOfName(const std::string& name, DWORD flags, Identity& identity)
{
    return IdentityOfFile(CreateFileW(Wide(name).c_str(), 0, SHARE_ALL, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS | flags, nullptr),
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
    return Leads(IdentityOfName(InFolder(original.folder, original.leaf), FILE_FLAG_OPEN_REPARSE_POINT, byLeaf),
                 byLeaf, original.identity);
}

// A handle on the same file that may write it.
HANDLE WriterOf(HANDLE file)
{
    return ReOpenFile(file, GENERIC_READ | GENERIC_WRITE, SHARE_ALL, FILE_FLAG_SEQUENTIAL_SCAN);
}

bool Opened(HANDLE file, Handle& handle)
{
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    handle = Own(file);
    return true;
}

// The user this process runs as, and the owner it gives what it creates
// (the administrators, for an administrator by default).
bool TokenSids(std::vector<char>& user, std::vector<char>& owner)
{
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        return false;
    }
    DWORD size = 0;
    GetTokenInformation(token, TokenUser, nullptr, 0, &size);
    user.resize(size);
    bool known = size > 0 && GetTokenInformation(token, TokenUser, user.data(), size, &size);
    size = 0;
    GetTokenInformation(token, TokenOwner, nullptr, 0, &size);
    owner.resize(size);
    known = known && size > 0 && GetTokenInformation(token, TokenOwner, owner.data(), size, &size);
    CloseHandle(token);
    return known;
}

bool IsWellKnown(PSID sid, WELL_KNOWN_SID_TYPE type)
{
    return IsWellKnownSid(sid, type) != FALSE;
}

// Whose a file or folder is, and whether anyone else may change what it
// holds: an allowing ACE of another than the user, the system, the
// administrators or the creator (the ACEs only new entries inherit count
// too, since they would let others change those).
bool Ownership(HANDLE file, Facts& facts)
{
    PSID owner = nullptr;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(file, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner,
                        nullptr, &dacl, nullptr, &descriptor) != ERROR_SUCCESS) {
        return false;
    }
    std::vector<char> user;
    std::vector<char> defaultOwner;
    const bool known = TokenSids(user, defaultOwner);
    PSID self = known ? reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid : nullptr;
    PSID given = known ? reinterpret_cast<TOKEN_OWNER*>(defaultOwner.data())->Owner : nullptr;
    facts.ownedByUser = known && owner != nullptr && (EqualSid(owner, self) || EqualSid(owner, given));
    facts.writableByOthers = dacl == nullptr;
    for (DWORD index = 0; known && dacl != nullptr && index < dacl->AceCount; ++index) {
        void* entry = nullptr;
        if (!GetAce(dacl, index, &entry) ||
            static_cast<ACE_HEADER*>(entry)->AceType != ACCESS_ALLOWED_ACE_TYPE) {
            continue;
        }
        const ACCESS_ALLOWED_ACE* allowed = static_cast<ACCESS_ALLOWED_ACE*>(entry);
        PSID holder = const_cast<DWORD*>(&allowed->SidStart);
        if ((allowed->Mask & CHANGES_ENTRIES) != 0 && !EqualSid(holder, self) && !EqualSid(holder, given) &&
            !IsWellKnown(holder, WinLocalSystemSid) && !IsWellKnown(holder, WinBuiltinAdministratorsSid) &&
            !IsWellKnown(holder, WinCreatorOwnerSid)) {
            facts.writableByOthers = true;
        }
    }
    LocalFree(descriptor);
    return known;
}

bool FactsOf(HANDLE file, Facts& facts)
{
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(file, &info)) {
        return false;
    }
    facts.folder = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    facts.link = (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    facts.regular = !facts.folder && !facts.link && GetFileType(file) == FILE_TYPE_DISK;
    facts.links = info.nNumberOfLinks;
    facts.size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    facts.privateMode = true;
    return Ownership(file, facts);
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

// The name of the file behind an opened handle from its path on its
// volume, on the drive of the path it was opened by: for where FinalName
// fails, as wine's does for a name beyond MAX_PATH ("More data is
// available"). A file that a link put on another drive is then not found
// under this name, and NamesTheFile says so.
bool NameOnDrive(HANDLE file, const char* path, std::string& name)
{
    std::wstring full = FullName(path);
    if (full.compare(0, 4, L"\\\\?\\") == 0) {
        full.erase(0, 4);
    }
    std::vector<char> info(sizeof(FILE_NAME_INFO) + 32768 * sizeof(wchar_t));
    if (full.size() < 2 || full[1] != L':' ||
        !GetFileInformationByHandleEx(file, FileNameInfo, info.data(), static_cast<DWORD>(info.size()))) {
        return false;
    }
    const FILE_NAME_INFO* named = reinterpret_cast<const FILE_NAME_INFO*>(info.data());
    name = Utf8(full.substr(0, 2) + std::wstring(named->FileName, named->FileNameLength / sizeof(wchar_t)));
    return name.size() > 2;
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

LockResult System::LockName(const char* path, unsigned waitMs, NameLock& lock) const
{
    // One mutex per folder, named by the folder's file index: the same
    // whichever name reaches it (its long or short name, a drive alias, the
    // "\\?\" form, any case), which a name as written is not. The file
    // itself may be missing for a moment (see NameLock), its folder is not.
    // Two folders of two volumes that share an index share a mutex, which
    // only makes their edits follow each other; so do the edits of the
    // files of one folder. A folder that cannot be opened has the hash of
    // its full path instead, and its edit fails on its own.
    std::wstring folder = Given(path);
    const std::size_t slash = folder.find_last_of(L"\\/");
    // A drive's root keeps its backslash: "\\?\C:" would be the volume.
    folder.resize(slash == std::wstring::npos ? 0 : slash > 0 && folder[slash - 1] == L':' ? slash + 1 : slash);
    std::uint64_t index = 0;
    HANDLE opened =
        CreateFileW(folder.c_str(), 0, SHARE_ALL, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    BY_HANDLE_FILE_INFORMATION info;
    if (opened != INVALID_HANDLE_VALUE && GetFileInformationByHandle(opened, &info)) {
        index = IdentityOf(info).file;
    } else {
        CharLowerBuffW(&folder[0], static_cast<DWORD>(folder.size()));
        index = 14695981039346656037ull;
        for (const wchar_t c : folder) {
            index = (index ^ static_cast<std::uint16_t>(c)) * 1099511628211ull;
        }
    }
    if (opened != INVALID_HANDLE_VALUE) {
        CloseHandle(opened);
    }
    char name[64];
    std::snprintf(name, sizeof name, "Local\\galdric-edit-%016llx", static_cast<unsigned long long>(index));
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

OpenResult System::OpenOriginal(const char* path, bool append, Original& original) const
{
    const std::wstring name = Given(path);
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return OpenResult::NotRegular;
    }
    // Others may go on reading, writing and renaming the file: the lock,
    // not the sharing, keeps the edits apart, and ReplaceFile must be able
    // to move the original while it is open here. An edit reads without
    // write access (see Original::file) and only tries whether it could.
    HANDLE file = CreateFileW(name.c_str(), append ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ, SHARE_ALL, nullptr,
                              append ? OPEN_ALWAYS : OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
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
    if (!append) {
        HANDLE writer = WriterOf(file);
        if (writer == INVALID_HANDLE_VALUE) {
            if (GetLastError() != ERROR_ACCESS_DENIED) {
                return GetLastError() == ERROR_SHARING_VIOLATION ? OpenResult::Shared : OpenResult::Failed;
            }
            original.writeRefusal = LastErrorText();
        } else {
            CloseHandle(writer);
        }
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

LockResult System::TryLock(const Original& original) const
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

bool System::OthersWriting(const Original& original) const
{
    // This edit's own handle does not write, so only another's can refuse.
    HANDLE probe = ReOpenFile(Native(original.file), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, 0);
    if (probe == INVALID_HANDLE_VALUE) {
        return GetLastError() == ERROR_SHARING_VIOLATION;
    }
    CloseHandle(probe);
    return false;
}

bool System::OpenWriter(const Original& original, Handle& writer) const
{
    return Opened(WriterOf(Native(original.file)), writer);
}

LocateResult System::Locate(const char* path, Original& original) const
{
    std::string real;
    if (!FinalName(Native(original.file), real) && !NameOnDrive(Native(original.file), path, real)) {
        return LocateResult::Failed;
    }
    const std::size_t slash = real.find_last_of("\\/");
    if (slash == std::string::npos) {
        return LocateResult::Failed;
    }
    original.folder.path = real.substr(0, slash);
    original.leaf = real.substr(slash + 1);
    return NamesTheFile(path, original);
}

bool System::StillNamed(const char* path, const Original& original) const
{
    return NamesTheFile(path, original) == LocateResult::Located;
}

bool System::IdentityIn(const Folder& folder, const std::string& name, Identity& identity) const
{
    return IdentityOfName(InFolder(folder, name), FILE_FLAG_OPEN_REPARSE_POINT, identity) == Lead::ToFile;
}

bool System::CreateUnnamed(const Folder&, Handle&) const
{
    SetLastError(ERROR_NOT_SUPPORTED);
    return false;
}

bool System::CreateNamed(const Folder& folder, const std::string& name, Handle& file) const
{
    return Opened(CreateFileW(Wide(InFolder(folder, name)).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr,
                              CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr),
                  file);
}

bool System::NameUnnamed(const Folder&, const Handle&, const std::string&) const
{
    SetLastError(ERROR_NOT_SUPPORTED);
    return false;
}

bool System::DeleteOnClose(const Handle& file, bool remove) const
{
    FILE_DISPOSITION_INFO disposition;
    disposition.DeleteFile = remove ? TRUE : FALSE;
    return SetFileInformationByHandle(Native(file), FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

bool System::OpenNamed(const Folder& folder, const std::string& name, Handle& file) const
{
    return Opened(CreateFileW(Wide(InFolder(folder, name)).c_str(), GENERIC_READ | DELETE, 0, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OPEN_REPARSE_POINT, nullptr),
                  file);
}

bool System::OpenToAppend(const Folder& folder, const std::string& name, Handle& file, Identity& identity) const
{
    BY_HANDLE_FILE_INFORMATION info;
    if (!Opened(CreateFileW(Wide(InFolder(folder, name)).c_str(),
                            FILE_APPEND_DATA | FILE_READ_DATA | FILE_READ_ATTRIBUTES, SHARE_ALL, nullptr, OPEN_EXISTING,
                            FILE_FLAG_OPEN_REPARSE_POINT, nullptr),
                file) ||
        !GetFileInformationByHandle(Native(file), &info)) {
        return false;
    }
    identity = IdentityOf(info);
    return true;
}

bool System::StateOf(const Handle& file, FileState& state) const
{
    FILE_STANDARD_INFO standard;
    FILE_BASIC_INFO basic;
    if (!GetFileInformationByHandleEx(Native(file), FileStandardInfo, &standard, sizeof standard) ||
        !GetFileInformationByHandleEx(Native(file), FileBasicInfo, &basic, sizeof basic)) {
        return false;
    }
    state.size = static_cast<std::uint64_t>(standard.EndOfFile.QuadPart);
    state.modified = basic.LastWriteTime.QuadPart;
    state.changed = basic.ChangeTime.QuadPart;
    return true;
}

bool System::StampOf(const Handle& file, Stamp& stamp) const
{
    // NTFS hands a file number on only with a new sequence number in its
    // high bits, so the file index is its own generation. The creation
    // time is left out: it can be set by anyone who may write the file,
    // and wine reports the change time for it.
    BY_HANDLE_FILE_INFORMATION info;
    FILE_BASIC_INFO basic;
    if (!GetFileInformationByHandle(Native(file), &info) ||
        !GetFileInformationByHandleEx(Native(file), FileBasicInfo, &basic, sizeof basic)) {
        return false;
    }
    stamp = Stamp();
    stamp.fileSystem = info.dwVolumeSerialNumber;
    stamp.changed = static_cast<std::uint64_t>(basic.ChangeTime.QuadPart);
    return true;
}

bool System::RemoveNamed(const Folder& folder, const std::string& name) const
{
    return DeleteFileW(Wide(InFolder(folder, name)).c_str()) != 0;
}

bool System::CarryMetadata(const Original& original, const Handle& staging) const
{
    KeepAttributes(Native(original.file), Native(staging));
    return true;
}

RenameResult System::RenameOver(const Folder& folder, const std::string& from, const std::string& to,
                                const std::string& aside) const
{
    assert(!from.empty() && !to.empty() && from != to && aside != to);
    // The original passes through the aside name, so that no failure can
    // leave its name without a file: it either keeps its name or is found
    // under the aside name and put back. For the moment between the two
    // renames the name leads nowhere; the name lock keeps other edits from
    // looking then.
    const std::wstring target = Wide(InFolder(folder, to));
    const std::wstring backup = Wide(InFolder(folder, aside));
    if (ReplaceFileW(target.c_str(), Wide(InFolder(folder, from)).c_str(), backup.c_str(),
                     REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)) {
        // Open here until the edit ends; the former file goes then.
        DeleteFileW(backup.c_str());
        return RenameResult::Renamed;
    }
    const DWORD error = GetLastError();
    if (error == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2) {
        return RenameResult::MovedAside;
    }
    return Transient(error) ? RenameResult::Transient : RenameResult::Refused;
}

bool System::RenameReplacing(const Folder& folder, const std::string& from, const std::string& to) const
{
    return MoveFileExW(Wide(InFolder(folder, from)).c_str(), Wide(InFolder(folder, to)).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

bool System::RenameInFolder(const Folder& folder, const std::string& from, const std::string& to) const
{
    return MoveFileExW(Wide(InFolder(folder, from)).c_str(), Wide(InFolder(folder, to)).c_str(),
                       MOVEFILE_WRITE_THROUGH) != 0;
}

SyncResult System::SyncFolder(const Folder&) const
{
    return SyncResult::Unsupported;
}

bool System::PlaceOf(const char* path, Folder& folder, std::string& leaf) const
{
    std::wstring full = FullName(path);
    const std::size_t slash = full.find_last_of(L"\\/");
    if (slash == std::wstring::npos || slash + 1 == full.size()) {
        return false;
    }
    leaf = Utf8(full.substr(slash + 1));
    full.resize(slash);
    while (!full.empty() && (full.back() == L'\\' || full.back() == L'/')) {
        full.pop_back();
    }
    folder.path = Utf8(full);
    return !leaf.empty();
}

bool System::JournalPath(std::string& path) const
{
    const std::wstring home = Filled(
        [](wchar_t* buffer, DWORD size) { return GetEnvironmentVariableW(L"LOCALAPPDATA", buffer, size); });
    if (home.empty()) {
        SetLastError(ERROR_ENVVAR_NOT_FOUND);
        return false;
    }
    path = Utf8(home) + JOURNAL_FOLDER;
    return true;
}

MakeResult System::MakeFolder(const std::string& path) const
{
    // The default ACL of the user's profile: the user's own.
    if (CreateDirectoryW(Wide(path).c_str(), nullptr)) {
        return MakeResult::Made;
    }
    return GetLastError() == ERROR_ALREADY_EXISTS ? MakeResult::Exists : MakeResult::Failed;
}

bool System::OpenFolder(const std::string& path, Folder& folder, Facts& facts) const
{
    if (!Opened(CreateFileW(Wide(path).c_str(), READ_CONTROL | FILE_LIST_DIRECTORY, SHARE_ALL, nullptr, OPEN_EXISTING,
                            FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr),
                folder.handle) ||
        !FactsOf(Native(folder.handle), facts)) {
        return false;
    }
    folder.path = path;
    return true;
}

bool System::OpenEntry(const Folder& folder, const std::string& name, Handle& file, Facts& facts) const
{
    return Opened(CreateFileW(Wide(InFolder(folder, name)).c_str(), GENERIC_READ | READ_CONTROL, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr),
                  file) &&
           FactsOf(Native(file), facts);
}

bool System::ListFolder(const Folder& folder, const std::string& prefix, std::vector<std::string>& names) const
{
    names.clear();
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(Wide(InFolder(folder, prefix + "*")).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return GetLastError() == ERROR_FILE_NOT_FOUND;
    }
    do {
        names.push_back(Utf8(found.cFileName));
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return true;
}

bool System::Random(void* bytes, std::size_t size) const
{
    return BCryptGenRandom(nullptr, static_cast<unsigned char*>(bytes), static_cast<ULONG>(size),
                           BCRYPT_USE_SYSTEM_PREFERRED_RNG) == 0;
}

std::ptrdiff_t System::Read(const Handle& file, char* buffer, std::size_t size) const
{
    DWORD got = 0;
    if (!ReadFile(Native(file), buffer, static_cast<DWORD>(std::min<std::size_t>(size, IO_CHUNK)), &got, nullptr)) {
        return -1;
    }
    return static_cast<std::ptrdiff_t>(got);
}

bool System::ReadAt(const Handle& file, std::uint64_t offset, char* buffer, std::size_t size,
                    std::size_t& got) const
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

bool System::WriteAll(const Handle& file, const char* data, std::size_t size) const
{
    return WriteFrom(file, data, size, nullptr, false);
}

bool System::WriteAt(const Handle& file, std::uint64_t offset, const char* data, std::size_t size) const
{
    OVERLAPPED where = {};
    where.Offset = static_cast<DWORD>(offset);
    where.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return WriteFrom(file, data, size, &where, true);
}

bool System::AppendAll(const Handle& file, const char* data, std::size_t size) const
{
    // Both halves of the offset all ones: at the end of the file as it is
    // when the write happens, as for a file opened for appending.
    OVERLAPPED end = {};
    end.Offset = 0xFFFFFFFFu;
    end.OffsetHigh = 0xFFFFFFFFu;
    return WriteFrom(file, data, size, &end, false);
}

bool System::SizeOf(const Handle& file, std::uint64_t& size) const
{
    LARGE_INTEGER length;
    if (!GetFileSizeEx(Native(file), &length)) {
        return false;
    }
    size = static_cast<std::uint64_t>(length.QuadPart);
    return true;
}

bool System::Truncate(const Handle& file, std::uint64_t size) const
{
    LARGE_INTEGER length;
    length.QuadPart = static_cast<LONGLONG>(size);
    return SetFilePointerEx(Native(file), length, nullptr, FILE_BEGIN) && SetEndOfFile(Native(file));
}

bool System::Sync(const Handle& file) const
{
    return FlushFileBuffers(Native(file)) != 0;
}

void System::StartWriteBack(const Handle&, std::uint64_t, std::uint64_t) const {}

std::uint64_t System::NowMs() const
{
    return GetTickCount64();
}

void System::PauseMs(unsigned milliseconds) const
{
    Sleep(milliseconds);
}

const System& NativeSystem()
{
    static const System native;
    return native;
}

std::string InFolder(const Folder& folder, const std::string& name)
{
    return folder.path + "\\" + name;
}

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

} // namespace file_system
