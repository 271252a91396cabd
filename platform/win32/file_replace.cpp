#include "platform/file_replace.h"

#include <windows.h>

#include <string>

namespace {

// How long the replacement waits, in all, while another process (a virus
// scanner, an indexer, an editor saving) briefly holds the file.
constexpr int REPLACE_ATTEMPTS = 20;
constexpr DWORD REPLACE_PAUSE_MS = 50;
constexpr DWORD WRITE_CHUNK = 1u << 30;

// The file behind any symbolic links (which Wine, unlike Windows, does not
// mark as reparse points), as a plain drive or network path; the name as
// given when the system cannot tell.
std::string ResolveLinks(const char* path)
{
    HANDLE file = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return path;
    }
    std::string resolved(MAX_PATH, '\0');
    DWORD length = GetFinalPathNameByHandleA(file, &resolved[0], static_cast<DWORD>(resolved.size()),
                                             FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length >= resolved.size()) {
        resolved.resize(length + 1);
        length = GetFinalPathNameByHandleA(file, &resolved[0], static_cast<DWORD>(resolved.size()),
                                           FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    }
    CloseHandle(file);
    if (length == 0 || length >= resolved.size()) {
        return path;
    }
    resolved.resize(length);
    if (resolved.compare(0, 8, "\\\\?\\UNC\\") == 0) {
        return "\\" + resolved.substr(7);
    }
    if (resolved.compare(0, 4, "\\\\?\\") == 0 && resolved.size() > 6 && resolved[5] == ':') {
        return resolved.substr(4);
    }
    return resolved;
}

bool Transient(DWORD error)
{
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ||
           error == ERROR_UNABLE_TO_REMOVE_REPLACED || error == ERROR_UNABLE_TO_MOVE_REPLACEMENT;
}

bool Unsupported(DWORD error)
{
    return error == ERROR_INVALID_FUNCTION || error == ERROR_NOT_SUPPORTED || error == ERROR_CALL_NOT_IMPLEMENTED;
}

} // namespace

struct FileReplacement::State {
    std::string target;
    std::string temporary;
    HANDLE handle = INVALID_HANDLE_VALUE;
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
    next->target = ResolveLinks(path);
    const DWORD attributes = GetFileAttributesA(next->target.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) != 0) {
        return false;
    }
    const std::size_t slash = next->target.find_last_of("\\/");
    const std::string folder = slash == std::string::npos ? std::string(".") : next->target.substr(0, slash + 1);
    char temporary[MAX_PATH];
    if (GetTempFileNameA(folder.c_str(), "gld", 0, temporary) == 0) {
        return false;
    }
    next->temporary = temporary;
    state = std::move(next);
    state->handle = CreateFileA(temporary, GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                nullptr);
    if (state->handle == INVALID_HANDLE_VALUE) {
        Abandon();
        return false;
    }
    return true;
}

bool FileReplacement::Write(const char* data, std::size_t size)
{
    if (!state || state->handle == INVALID_HANDLE_VALUE) {
        return false;
    }
    while (size > 0) {
        const DWORD chunk = size < WRITE_CHUNK ? static_cast<DWORD>(size) : WRITE_CHUNK;
        DWORD written = 0;
        if (!WriteFile(state->handle, data, chunk, &written, nullptr) || written == 0) {
            return false;
        }
        data += written;
        size -= written;
    }
    return true;
}

bool FileReplacement::Commit()
{
    if (!state || state->handle == INVALID_HANDLE_VALUE) {
        return false;
    }
    HANDLE handle = state->handle;
    state->handle = INVALID_HANDLE_VALUE;
    const bool flushed = FlushFileBuffers(handle) != 0;
    if (!CloseHandle(handle) || !flushed) {
        Abandon();
        return false;
    }
    // ReplaceFile keeps the original's attributes, security and creation
    // time. It is given a backup name so that no failure can leave the
    // file's name without a file: the original either keeps its name or is
    // found under the backup name and put back. Where the file system
    // cannot replace files, a write-through move takes the name over in
    // one step as well.
    const std::string backup = state->temporary + ".old";
    for (int attempt = 0; attempt < REPLACE_ATTEMPTS; ++attempt) {
        if (ReplaceFileA(state->target.c_str(), state->temporary.c_str(), backup.c_str(),
                         REPLACEFILE_IGNORE_MERGE_ERRORS, nullptr, nullptr)) {
            DeleteFileA(backup.c_str());
            state.reset();
            return true;
        }
        DWORD error = GetLastError();
        if (error == ERROR_UNABLE_TO_MOVE_REPLACEMENT_2) {
            MoveFileExA(backup.c_str(), state->target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
            break;
        }
        if (Unsupported(error)) {
            if (MoveFileExA(state->temporary.c_str(), state->target.c_str(),
                            MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
                state.reset();
                return true;
            }
            error = GetLastError();
        }
        if (!Transient(error)) {
            break;
        }
        Sleep(REPLACE_PAUSE_MS);
    }
    Abandon();
    return false;
}

void FileReplacement::Abandon()
{
    if (!state) {
        return;
    }
    if (state->handle != INVALID_HANDLE_VALUE) {
        CloseHandle(state->handle);
    }
    DeleteFileA(state->temporary.c_str());
    state.reset();
}
