// The order of an edit's and an append's steps, the same on every platform;
// file_system.h does each step. What the caller may rely on is said in
// file_edit.h.
//
// Names. A temporary file that needs a name in the original's folder is
// called ".gld-<file index in hex>-<process id>-<serial>-<tag>.tmp" (54
// bytes at most, far below any folder's limit), the tag a hash of the name
// it was made for; the former file that a replacement moves aside on the
// way (Windows) has ".old" added. Whoever edits a file of that folder next
// removes such a name when the process that made it is gone; its own
// process's names only for the file it holds locked, since another edit in
// the same process may be using one for another file. A former file moved
// aside goes only with the edit of its own name: a run ended between the
// two renames leaves it as the only copy of a file whose name leads
// nowhere, and the next edit or append of that name puts it back first.
//
// Record. Before an append or an overwrite in place starts, the file gets
// the record "<process id> <volume> <file index> <former length> <intended
// length> <copy>", copy being the full name of the copy of the former
// content (empty for an append). The record goes when the step is done.
// The next edit or append that finds a record under the lock, left by a
// process that is gone, treats the file as interrupted:
// - with a copy: when the copy is complete it is put back (a torn overwrite
//   becomes the former content, a finished one too: either is what the
//   interrupted run may leave); an incomplete copy means the overwrite had
//   not started, and only the copy goes;
// - without one: a length strictly between the former and the intended
//   one is a torn append and is cut back to the former length.
// The file must still be the one recorded, and for an overwrite its length
// within the range an overwrite passes through; otherwise someone else has
// changed it since, and the record is dropped. The trade-off: a program
// that is not Galdric and appends to a torn file before the next Galdric
// edit may lose its bytes with the torn tail when the length stays within
// that range.
#include "platform/file_edit.h"
#include "platform/file_edit_testing.h"
#include "platform/file_system.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

void (*commitStepHook)(CommitStep step) = nullptr;

void NotifyCommitStep(CommitStep step)
{
    if (commitStepHook != nullptr) {
        commitStepHook(step);
    }
}

namespace fs = file_system;

namespace {

// How much written data may pile up before the system is asked to start
// putting it on disk. Writing back while the rest is still being made
// leaves little for the final flush to wait for.
constexpr std::uint64_t WRITE_BEHIND = 1 << 20;
constexpr std::size_t COPY_CHUNK = 1 << 20;
// The longest pause between two tries for a lock: short enough that a
// freed lock is soon taken, long enough that many waiters do not spin.
constexpr unsigned LONGEST_PAUSE_MS = 20;
// How much of the file's name the copy of its former content carries, so
// that a user told about the copy recognises it.
constexpr std::size_t NAME_IN_COPY = 64;

constexpr char TEMPORARY_PREFIX[] = ".gld-";
constexpr char NOT_REGULAR[] = "Not a regular file";

class Wait {
public:
    explicit Wait(unsigned limitMs) : start(fs::NowMs()), limit(limitMs) {}

    bool Expired() const { return fs::NowMs() - start >= limit; }
    unsigned Remaining() const
    {
        const std::uint64_t spent = fs::NowMs() - start;
        return spent >= limit ? 0 : static_cast<unsigned>(limit - spent);
    }

    // Pauses before the next try; false, without pausing, once the time is up.
    bool Pause()
    {
        if (Expired()) {
            return false;
        }
        fs::PauseMs(pause);
        pause = std::min(pause * 2, LONGEST_PAUSE_MS);
        return true;
    }

private:
    std::uint64_t start;
    std::uint64_t limit;
    unsigned pause = 1;
};

bool Fail(EditError& error, EditFailure failure, std::string reason)
{
    error.failure = failure;
    error.reason = std::move(reason);
    return false;
}

bool Fail(EditError& error, EditFailure failure, EditCause cause, std::string reason)
{
    error.cause = cause;
    return Fail(error, failure, std::move(reason));
}

// The last error of the system, for an opening that failed; its kind is
// taken first, as finding its words may change it.
bool FailOpening(EditError& error, EditFailure failure)
{
    EditCause cause = EditCause::Other;
    switch (fs::LastErrorKind()) {
    case fs::ErrorKind::Missing: cause = EditCause::Missing; break;
    case fs::ErrorKind::Denied: cause = EditCause::Denied; break;
    case fs::ErrorKind::Other: break;
    }
    return Fail(error, failure, cause, fs::LastErrorText());
}

unsigned NextSerial()
{
    // Names of one process differ by the serial; a name left by an earlier
    // process of the same id (ids are reused) differs by the start.
    static unsigned serial = static_cast<unsigned>(fs::NowMs() * 2654435761u);
    return ++serial;
}

// The tag of a name: the same for every way Windows may write its case.
std::string NameTag(const std::string& leaf)
{
    std::uint32_t hash = 2166136261u;
    for (const char c : leaf) {
        const unsigned char byte = static_cast<unsigned char>(c);
        hash = (hash ^ (byte >= 'A' && byte <= 'Z' ? byte + ('a' - 'A') : byte)) * 16777619u;
    }
    char tag[16];
    std::snprintf(tag, sizeof tag, "%08x", static_cast<unsigned>(hash));
    return tag;
}

std::string TemporaryName(const fs::Original& original)
{
    char name[80];
    std::snprintf(name, sizeof name, "%s%llx-%lu-%08x-%s.tmp", TEMPORARY_PREFIX,
                  static_cast<unsigned long long>(original.identity.file), fs::ProcessId(), NextSerial(),
                  NameTag(original.leaf).c_str());
    return name;
}

struct TemporaryNameParts {
    std::uint64_t file = 0;
    unsigned long process = 0;
    std::string tag;
    bool movedAside = false;
};

bool ParseTemporaryName(const std::string& name, TemporaryNameParts& parts)
{
    const char* text = name.c_str() + sizeof TEMPORARY_PREFIX - 1;
    char* end = nullptr;
    parts.file = std::strtoull(text, &end, 16);
    if (end == text || *end != '-') {
        return false;
    }
    text = end + 1;
    parts.process = std::strtoul(text, &end, 10);
    if (end == text || *end != '-') {
        return false;
    }
    const char* tag = std::strchr(end + 1, '-');
    if (tag == nullptr || std::strlen(tag) < 9) {
        return false;
    }
    parts.tag.assign(tag + 1, 8);
    const std::string aside = ".tmp.old";
    parts.movedAside = name.size() > aside.size() && name.compare(name.size() - aside.size(), aside.size(), aside) == 0;
    return true;
}

// A name of a dead run, or of this process for the file it holds.
bool Abandoned(const TemporaryNameParts& parts, const fs::Identity& held)
{
    return parts.process == fs::ProcessId() ? parts.file == held.file : fs::ProcessGone(parts.process);
}

void RemoveStaleTemporaries(const fs::Original& original)
{
    const std::string tag = NameTag(original.leaf);
    for (const std::string& name : fs::ListFolder(original, TEMPORARY_PREFIX)) {
        TemporaryNameParts parts;
        if (!ParseTemporaryName(name, parts)) {
            continue;
        }
        if (parts.movedAside ? parts.tag == tag && (parts.process != fs::ProcessId() && fs::ProcessGone(parts.process))
                             : Abandoned(parts, original.identity)) {
            fs::RemoveInFolder(original, name);
        }
    }
}

// Gives a name that leads nowhere back the former file that a dead run's
// replacement moved aside; see the opening comment.
void PutBackMovedAside(const char* path)
{
    fs::Original place;
    if (!fs::Missing(path) || !fs::PlaceOf(path, place)) {
        return;
    }
    const std::string tag = NameTag(place.leaf);
    for (const std::string& name : fs::ListFolder(place, TEMPORARY_PREFIX)) {
        TemporaryNameParts parts;
        if (ParseTemporaryName(name, parts) && parts.movedAside && parts.tag == tag &&
            parts.process != fs::ProcessId() && fs::ProcessGone(parts.process)) {
            fs::RenameInFolder(place, name, place.leaf);
            return;
        }
    }
}

std::string BackupName(const fs::Original& original)
{
    char tail[48];
    std::snprintf(tail, sizeof tail, "-%lu-%08x.bak", fs::ProcessId(), NextSerial());
    return "galdric-" + original.leaf.substr(0, NAME_IN_COPY) + tail;
}

// Copies the first size bytes of from over the start of to.
bool CopyRange(const fs::Handle& from, const fs::Handle& to, std::uint64_t size)
{
    std::vector<char> buffer(static_cast<std::size_t>(std::min<std::uint64_t>(size, COPY_CHUNK)));
    for (std::uint64_t offset = 0; offset < size;) {
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(size - offset, buffer.size()));
        std::size_t got = 0;
        if (!fs::ReadAt(from, offset, buffer.data(), want, got) || got == 0 ||
            !fs::WriteAt(to, offset, buffer.data(), got)) {
            return false;
        }
        offset += got;
    }
    return true;
}

struct Record {
    unsigned long process = 0;
    fs::Identity identity;
    std::uint64_t former = 0;
    std::uint64_t intended = 0;
    std::string copy;
};

std::string FormatRecord(const Record& record)
{
    char head[128];
    std::snprintf(head, sizeof head, "%lu %llu %llu %llu %llu ", record.process,
                  static_cast<unsigned long long>(record.identity.volume),
                  static_cast<unsigned long long>(record.identity.file),
                  static_cast<unsigned long long>(record.former), static_cast<unsigned long long>(record.intended));
    return head + record.copy;
}

bool ParseRecord(const std::string& text, Record& record)
{
    const char* at = text.c_str();
    char* end = nullptr;
    unsigned long long numbers[5];
    for (unsigned long long& number : numbers) {
        number = std::strtoull(at, &end, 10);
        if (end == at || *end != ' ') {
            return false;
        }
        at = end + 1;
    }
    record.process = static_cast<unsigned long>(numbers[0]);
    record.identity = fs::Identity{numbers[1], numbers[2]};
    record.former = numbers[3];
    record.intended = numbers[4];
    record.copy = at;
    return true;
}

// Puts a file that an append or an overwrite of a dead run left behind back
// as it was; see the opening comment.
void Recover(const fs::Original& original)
{
    std::string text;
    if (!original.writable || !fs::ReadRecord(original.file, text)) {
        return;
    }
    Record record;
    std::uint64_t size = 0;
    if (ParseRecord(text, record)) {
        if (record.process != fs::ProcessId() && !fs::ProcessGone(record.process)) {
            return;
        }
        if (!fs::SizeOf(original.file, size)) {
            return;
        }
    }
    const bool same = record.identity == original.identity;
    if (!record.copy.empty()) {
        fs::Handle copy;
        std::uint64_t copySize = 0;
        const bool inRange = size >= std::min(record.former, record.intended) &&
                             size <= std::max(record.former, record.intended);
        if (same && inRange && fs::OpenBackup(record.copy, copy) && fs::SizeOf(copy, copySize) &&
            copySize == record.former) {
            if (!CopyRange(copy, original.file, record.former) || !fs::Truncate(original.file, record.former) ||
                !fs::Sync(original.file)) {
                // Kept, record and copy, for a later edit to try again.
                return;
            }
        }
        copy.Close();
        fs::RemoveFile(record.copy);
    } else if (same && size > record.former && size < record.intended) {
        if (!fs::Truncate(original.file, record.former) || !fs::Sync(original.file)) {
            return;
        }
    }
    fs::ClearRecord(original.file);
}

// Opens what path names, takes its lock within the wait and makes sure the
// name still leads to what is locked, starting over when it does not.
bool OpenLocked(const char* path, bool append, unsigned waitMs, fs::Original& original, EditError& error)
{
    const EditFailure unusable = append ? EditFailure::NotSaved : EditFailure::Unreadable;
    Wait wait(waitMs);
    fs::NameLock name;
    switch (fs::LockName(path, wait.Remaining(), name)) {
    case fs::LockResult::Locked:
    case fs::LockResult::Unsupported:
        break;
    case fs::LockResult::Held:
        return Fail(error, EditFailure::Busy, EditCause::Locked, fs::LastErrorText());
    case fs::LockResult::Failed:
        return FailOpening(error, unusable);
    }
    PutBackMovedAside(path);
    for (;;) {
        fs::Original candidate;
        switch (fs::OpenOriginal(path, append, candidate)) {
        case fs::OpenResult::Opened:
            break;
        case fs::OpenResult::NotRegular:
            return Fail(error, unusable, EditCause::NotRegular, NOT_REGULAR);
        case fs::OpenResult::Failed:
            return FailOpening(error, unusable);
        case fs::OpenResult::Shared: {
            std::string reason = fs::LastErrorText();
            if (wait.Pause()) {
                continue;
            }
            return Fail(error, EditFailure::Busy, std::move(reason));
        }
        }
        fs::LockResult lock;
        while ((lock = fs::TryLock(candidate)) == fs::LockResult::Held) {
            std::string reason = fs::LastErrorText();
            if (!wait.Pause()) {
                return Fail(error, EditFailure::Busy, EditCause::Locked, std::move(reason));
            }
        }
        if (lock == fs::LockResult::Failed) {
            return Fail(error, unusable, fs::LastErrorText());
        }
        // The wait may have ended because another edit gave the name to a
        // new file; that one is the file to edit now.
        switch (fs::Locate(path, candidate)) {
        case fs::LocateResult::Located:
            break;
        case fs::LocateResult::Failed:
            return Fail(error, unusable, fs::LastErrorText());
        case fs::LocateResult::Moved:
            if (wait.Expired()) {
                return Fail(error, EditFailure::Busy, EditCause::Locked, std::string());
            }
            continue;
        }
        RemoveStaleTemporaries(candidate);
        Recover(candidate);
        candidate.name = std::move(name);
        original = std::move(candidate);
        return true;
    }
}

// The first and the last bytes of the file, as an append shows them to
// the code that composes its block.
bool ReadEnds(const fs::Handle& file, AppendTarget& target)
{
    constexpr std::size_t HEAD = 4;
    constexpr std::size_t TAIL = 2;
    char bytes[HEAD];
    std::size_t got = 0;
    const std::size_t head = static_cast<std::size_t>(std::min<std::uint64_t>(target.size, HEAD));
    if (!fs::ReadAt(file, 0, bytes, head, got)) {
        return false;
    }
    target.head.assign(bytes, got);
    const std::size_t tail = static_cast<std::size_t>(std::min<std::uint64_t>(target.size, TAIL));
    if (!fs::ReadAt(file, target.size - tail, bytes, tail, got)) {
        return false;
    }
    target.tail.assign(bytes, got);
    return true;
}

} // namespace

struct FileEdit::State {
    unsigned lockWaitMs;
    std::string path;
    fs::Original original;
    bool opened = false;
    fs::Staging staging;
    bool staged = false;
    std::string temporaryName;
    std::uint64_t written = 0;
    std::uint64_t writeBehindFrom = 0;
    EditError error;

    bool EnsureStaging();
    bool OverwriteInPlace();
    bool FailCommit(EditFailure failure, std::string reason);
    void Finish();
};

bool FileEdit::State::EnsureStaging()
{
    if (staged) {
        return true;
    }
    temporaryName = TemporaryName(original);
    if (!fs::CreateStaging(original, temporaryName, staging)) {
        return FailCommit(EditFailure::NotSaved, fs::LastErrorText());
    }
    staged = true;
    return true;
}

bool FileEdit::State::FailCommit(EditFailure failure, std::string reason)
{
    Fail(error, failure, std::move(reason));
    Finish();
    return false;
}

void FileEdit::State::Finish()
{
    if (staged) {
        fs::DiscardStaging(original, staging);
        staged = false;
    }
    // Closing the original gives up the lock, which must outlast every
    // change to the file and its name.
    original.file.Close();
    original.folder.Close();
    original.name = fs::NameLock();
    opened = false;
}

// The in-place half of the rule in file_edit.h: the former content is kept
// whole in a copy until the new content is on disk.
bool FileEdit::State::OverwriteInPlace()
{
    std::uint64_t former = 0;
    if (!fs::SizeOf(original.file, former)) {
        return FailCommit(EditFailure::NotSaved, fs::LastErrorText());
    }
    // The record names the copy before the copy exists and loses it only
    // after the copy is gone, so that a run killed at any step leaves
    // nothing that the next edit of the file does not clear away.
    const std::string backupPath = fs::BackupPath(BackupName(original));
    const bool recorded =
        fs::WriteRecord(original.file, FormatRecord({fs::ProcessId(), original.identity, former, written, backupPath}));
    const auto dropCopy = [&](fs::Handle& backup) {
        backup.Close();
        fs::RemoveFile(backupPath);
        if (recorded) {
            fs::ClearRecord(original.file);
        }
    };
    fs::Handle backup;
    if (!fs::CreateBackup(backupPath, backup) || !CopyRange(original.file, backup, former) || !fs::Sync(backup)) {
        std::string reason = fs::LastErrorText();
        dropCopy(backup);
        return FailCommit(EditFailure::NotSaved, std::move(reason));
    }
    NotifyCommitStep(CommitStep::Overwriting);
    if (CopyRange(staging.file, original.file, written) && fs::Truncate(original.file, written) &&
        fs::Sync(original.file)) {
        dropCopy(backup);
        Finish();
        return true;
    }
    std::string reason = fs::LastErrorText();
    if (CopyRange(backup, original.file, former) && fs::Truncate(original.file, former) && fs::Sync(original.file)) {
        dropCopy(backup);
    } else {
        // The record stays too, so that the next edit puts the copy back.
        error.keptCopy = backupPath;
    }
    return FailCommit(EditFailure::NotSaved, std::move(reason));
}

FileEdit::FileEdit(unsigned lockWaitMs) : state(std::make_unique<State>())
{
    state->lockWaitMs = lockWaitMs;
}

FileEdit::~FileEdit()
{
    if (state->opened) {
        state->Finish();
    }
}

bool FileEdit::Open(const char* path)
{
    const unsigned lockWaitMs = state->lockWaitMs;
    if (state->opened) {
        state->Finish();
    }
    state = std::make_unique<State>();
    state->lockWaitMs = lockWaitMs;
    state->path = path;
    state->opened = OpenLocked(path, false, lockWaitMs, state->original, state->error);
    return state->opened;
}

std::uint64_t FileEdit::Size() const
{
    std::uint64_t size = 0;
    return state->opened && fs::SizeOf(state->original.file, size) ? size : 0;
}

std::ptrdiff_t FileEdit::Read(char* buffer, std::size_t size)
{
    if (!state->opened) {
        return -1;
    }
    const std::ptrdiff_t got = fs::Read(state->original.file, buffer, size);
    if (got < 0) {
        Fail(state->error, EditFailure::Unreadable, fs::LastErrorText());
    }
    return got;
}

bool FileEdit::Write(const char* data, std::size_t size)
{
    State& edit = *state;
    if (!edit.opened || edit.error.failure != EditFailure::None || !edit.EnsureStaging()) {
        return false;
    }
    if (!fs::WriteAll(edit.staging.file, data, size)) {
        return edit.FailCommit(EditFailure::NotSaved, fs::LastErrorText());
    }
    edit.written += size;
    if (edit.written - edit.writeBehindFrom >= WRITE_BEHIND) {
        fs::StartWriteBack(edit.staging.file, edit.writeBehindFrom, edit.written - edit.writeBehindFrom);
        edit.writeBehindFrom = edit.written;
    }
    return true;
}

bool FileEdit::Commit()
{
    State& edit = *state;
    if (!edit.opened || edit.error.failure != EditFailure::None || !edit.EnsureStaging()) {
        return false;
    }
    if (!edit.original.writable) {
        return edit.FailCommit(EditFailure::NotSaved, edit.original.writeRefusal);
    }
    if (!fs::StillNamed(edit.path.c_str(), edit.original)) {
        return edit.FailCommit(EditFailure::Moved, std::string());
    }
    switch (fs::Replace(edit.original, edit.staging, edit.temporaryName)) {
    case fs::ReplaceResult::Replaced:
        edit.Finish();
        return true;
    case fs::ReplaceResult::Moved:
        return edit.FailCommit(EditFailure::Moved, std::string());
    case fs::ReplaceResult::Failed:
        return edit.FailCommit(EditFailure::NotSaved, fs::LastErrorText());
    case fs::ReplaceResult::Unconfirmed:
        return edit.FailCommit(EditFailure::Unconfirmed, fs::LastErrorText());
    case fs::ReplaceResult::NotKept:
        break;
    }
    return edit.OverwriteInPlace();
}

const EditError& FileEdit::Error() const
{
    return state->error;
}

bool AppendToFile(const char* path, const char* data, std::size_t size, EditError& error, unsigned lockWaitMs)
{
    const AppendComposer asGiven = [data, size](const AppendTarget&, std::string& block, std::string&) {
        block.assign(data, size);
        return true;
    };
    return AppendToFile(path, asGiven, error, lockWaitMs);
}

bool AppendToFile(const char* path, const AppendComposer& compose, EditError& error, unsigned lockWaitMs)
{
    error = EditError();
    fs::Original original;
    if (!OpenLocked(path, true, lockWaitMs, original, error)) {
        return false;
    }
    AppendTarget target;
    if (!fs::SizeOf(original.file, target.size) || !ReadEnds(original.file, target)) {
        return Fail(error, EditFailure::NotSaved, fs::LastErrorText());
    }
    const std::uint64_t former = target.size;
    std::string block;
    std::string refusal;
    if (!compose(target, block, refusal)) {
        return Fail(error, EditFailure::NotSaved, std::move(refusal));
    }
    const char* data = block.data();
    const std::size_t size = block.size();
    const bool recorded =
        fs::WriteRecord(original.file, FormatRecord({fs::ProcessId(), original.identity, former, former + size, ""}));
    if (!fs::AppendAll(original.file, data, size) || !fs::Sync(original.file)) {
        std::string reason = fs::LastErrorText();
        if (fs::Truncate(original.file, former) && fs::Sync(original.file) && recorded) {
            fs::ClearRecord(original.file);
        }
        return Fail(error, EditFailure::NotSaved, std::move(reason));
    }
    if (recorded) {
        fs::ClearRecord(original.file);
    }
    if (!original.file.Close()) {
        return Fail(error, EditFailure::NotSaved, fs::LastErrorText());
    }
    return true;
}
