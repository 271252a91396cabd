// The order of an edit's and an append's steps, the same on every platform,
// and every choice between them; file_system.h does each step. What the
// caller may rely on is said in file_edit.h.
//
// Names. A temporary file that needs a name in the original's folder is
// called ".gld-<file index in hex>.tmp": only the run that holds the file's
// lock makes one, so the name is that run's alone, and a name a dead run
// left is removed by the next edit or append of the same file, under the
// lock, without looking through the folder (unless it is that file itself,
// which may bear any name). The former file that
// a replacement moves aside on the way (Windows) is called
// ".gld-<tag>-<file index of the new file in hex>.old", the tag a hash of
// the file's name in any case, since it must be found from the name when
// the name leads nowhere. An aside file is the only copy of the file's
// content until the new file has the name: a run ended between the two
// renames leaves it so, and so does a replacement whose second rename
// found the name taken by a file another program made in that moment (a
// logger that creates the file it appends to). It is removed only once the
// name leads to the new file it names. The run itself gives the new file
// the name, taking it from the other program's file with what that holds
// added at its end; a later run puts the aside file back the same way; and
// a run that can do neither says where it is kept.
//
// Appends a kill can cut short. Writing into one page of a file's cache is
// one step that the end of a process does not divide; a write that reaches
// into another page can be cut between the two. So only an append that
// does not fit in what is left of the file's last page (of the smallest
// page size, 4 KB) is recorded in the journal first, which costs two
// flushes; a line added to a theme file nearly always fits.
#include "platform/file_edit.h"
#include "platform/file_edit_testing.h"
#include "platform/file_system.h"
#include "platform/journal.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace fs = file_system;

namespace {

// How much written data may pile up before the system is asked to start
// putting it on disk. Writing back while the rest is still being made
// leaves little for the final flush to wait for.
constexpr std::uint64_t WRITE_BEHIND = 1 << 20;
// The longest pause between two tries for a lock: short enough that a
// freed lock is soon taken, long enough that many waiters do not spin.
constexpr unsigned LONGEST_PAUSE_MS = 20;
// How long a replacement waits, in all, while another program (a virus
// scanner, an indexer, an editor saving) briefly holds the file (Windows).
constexpr int REPLACE_ATTEMPTS = 20;
constexpr unsigned REPLACE_PAUSE_MS = 50;
// See "Appends a kill can cut short" above.
constexpr std::uint64_t UNDIVIDED_WRITE = 4096;
// How much of another program's late appends is carried at a time.
constexpr std::size_t LATE_CHUNK = 1 << 16;

constexpr char NOT_REGULAR[] = "Not a regular file";

class Wait {
public:
    Wait(const fs::System& system, unsigned limitMs) : system(system), start(system.NowMs()), limit(limitMs) {}

    bool Expired() const { return system.NowMs() - start >= limit; }
    unsigned Remaining() const
    {
        const std::uint64_t spent = system.NowMs() - start;
        return spent >= limit ? 0 : static_cast<unsigned>(limit - spent);
    }

    // Pauses before the next try; false, without pausing, once the time is up.
    bool Pause()
    {
        if (Expired()) {
            return false;
        }
        system.PauseMs(pause);
        pause = std::min(pause * 2, LONGEST_PAUSE_MS);
        return true;
    }

private:
    const fs::System& system;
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


// The files this process's edits hold locked. A command that waits for an
// answer runs a message loop in which another command may run; that one
// must not wait for a lock that its own process holds, and in the shell
// that is its own thread. The process id tells a forked child's inherited
// list from its own. Edits are seldom and short, so a spin lock guards it.
struct HeldFile {
    unsigned long process;
    fs::Identity identity;
};
std::vector<HeldFile> heldFiles;
std::atomic_flag heldFilesBusy = ATOMIC_FLAG_INIT;

class HeldFilesGuard {
public:
    HeldFilesGuard()
    {
        while (heldFilesBusy.test_and_set(std::memory_order_acquire)) {
        }
    }
    ~HeldFilesGuard() { heldFilesBusy.clear(std::memory_order_release); }
    HeldFilesGuard(const HeldFilesGuard&) = delete;
    HeldFilesGuard& operator=(const HeldFilesGuard&) = delete;
};

std::vector<HeldFile>::iterator FindHeld(const fs::Identity& identity)
{
    const unsigned long process = fs::ProcessId();
    return std::find_if(heldFiles.begin(), heldFiles.end(), [&](const HeldFile& held) {
        return held.process == process && held.identity == identity;
    });
}

bool HeldHere(const fs::Identity& identity)
{
    const HeldFilesGuard guard;
    return FindHeld(identity) != heldFiles.end();
}

// The mark of one file this process holds, gone with it.
class HeldMark {
public:
    HeldMark() = default;
    HeldMark(const HeldMark&) = delete;
    HeldMark& operator=(const HeldMark&) = delete;
    ~HeldMark() { Clear(); }

    void Set(const fs::Identity& held)
    {
        Clear();
        const HeldFilesGuard guard;
        heldFiles.push_back({fs::ProcessId(), held});
        identity = held;
        set = true;
    }
    void Clear()
    {
        if (!set) {
            return;
        }
        const HeldFilesGuard guard;
        const auto mine = FindHeld(identity);
        if (mine != heldFiles.end()) {
            heldFiles.erase(mine);
        }
        set = false;
    }

private:
    fs::Identity identity;
    bool set = false;
};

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

std::string StagingName(const fs::Identity& identity)
{
    char name[40];
    std::snprintf(name, sizeof name, ".gld-%llx.tmp", static_cast<unsigned long long>(identity.file));
    return name;
}

constexpr char ASIDE_SUFFIX[] = ".old";

std::string AsidePrefix(const std::string& leaf)
{
    return ".gld-" + NameTag(leaf) + "-";
}

std::string AsideName(const std::string& leaf, const fs::Identity& made)
{
    char index[24];
    std::snprintf(index, sizeof index, "%llx", static_cast<unsigned long long>(made.file));
    return AsidePrefix(leaf) + index + ASIDE_SUFFIX;
}

// The file index an aside name of leaf gives its new file; false for any
// other name.
bool MadeIndexOf(const std::string& aside, const std::string& leaf, std::uint64_t& index)
{
    const std::string prefix = AsidePrefix(leaf);
    const std::size_t suffix = sizeof ASIDE_SUFFIX - 1;
    if (aside.size() <= prefix.size() + suffix || aside.compare(0, prefix.size(), prefix) != 0 ||
        aside.compare(aside.size() - suffix, suffix, ASIDE_SUFFIX) != 0) {
        return false;
    }
    const std::string digits = aside.substr(prefix.size(), aside.size() - suffix - prefix.size());
    if (digits.size() > 16 || digits.find_first_not_of("0123456789abcdef") != std::string::npos) {
        return false;
    }
    index = std::stoull(digits, nullptr, 16);
    return true;
}

// Adds what source holds from offset on to the end of target.
bool CarryFrom(const fs::System& system, const fs::Handle& source, std::uint64_t offset, const fs::Handle& target,
               std::uint64_t until = UINT64_MAX)
{
    std::vector<char> chunk(static_cast<std::size_t>(std::min<std::uint64_t>(until - offset, LATE_CHUNK)));
    while (offset < until) {
        std::size_t got = 0;
        if (!system.ReadAt(source, offset, chunk.data(), chunk.size(), got) ||
            (got > 0 && !system.AppendAll(target, chunk.data(), got))) {
            return false;
        }
        if (got == 0) {
            return true;
        }
        offset += got;
    }
    return true;
}

// A file that another program made under the file's name while a
// replacement had it lead nowhere, held open, and how much of it has been
// added to the file that is to take the name from it.
struct OtherFile {
    fs::Handle file;
    fs::Identity identity;
    std::uint64_t carried = 0;

    // Adds what the file at leaf holds beyond what was carried to the end
    // of the file called into (when that is still target); false when
    // there is no such file or it cannot be read or added.
    bool Into(const fs::System& system, const fs::Folder& folder, const std::string& leaf, const std::string& into,
              const fs::Identity& target)
    {
        fs::Handle other;
        fs::Identity there;
        if (!system.OpenToAppend(folder, leaf, other, there) || there == target) {
            return false;
        }
        if (there != identity) {
            file = std::move(other);
            identity = there;
            carried = 0;
        }
        return Rest(system, folder, into, target);
    }

    // Adds what the held file holds beyond what was carried to the end of
    // the file called into, when that is still target.
    bool Rest(const fs::System& system, const fs::Folder& folder, const std::string& into,
              const fs::Identity& target)
    {
        fs::Handle to;
        fs::Identity toIdentity;
        std::uint64_t size = 0;
        if (!file.Valid() || !system.OpenToAppend(folder, into, to, toIdentity) || toIdentity != target ||
            !system.SizeOf(file, size) || (size > carried && !CarryFrom(system, file, carried, to, size))) {
            return false;
        }
        carried = std::max(carried, size);
        return true;
    }

    // Renames from over the other file at to. The other file is held open
    // across the rename where the system lets it go then (POSIX), so that
    // what its program wrote until that moment is read afterwards (Rest);
    // Windows renames over no open file, and it is let go first.
    bool TakeName(const fs::System& system, const fs::Folder& folder, const std::string& from,
                  const std::string& to)
    {
        if (system.RenameReplacing(folder, from, to)) {
            return true;
        }
        file.Close();
        identity = fs::Identity();
        return system.RenameReplacing(folder, from, to);
    }
};

// Gives leaf back the former file (identity former) that a replacement
// moved to aside, under the name lock; false when it cannot, and the
// former file is still aside. A file that another program made under the
// name meanwhile has what it holds added to the former file's end, and the
// former file then takes the name from it in one step, so that the name
// never leads nowhere again for such a program to make another file in.
bool PutBackAside(const fs::System& system, const fs::Folder& folder, const std::string& leaf,
                  const std::string& aside, const fs::Identity& former)
{
    OtherFile carried;
    for (int attempt = 1; attempt <= REPLACE_ATTEMPTS; ++attempt) {
        if (attempt > 1) {
            system.PauseMs(REPLACE_PAUSE_MS);
        }
        if (system.RenameInFolder(folder, aside, leaf)) {
            return true;
        }
        if (carried.Into(system, folder, leaf, aside, former) && carried.TakeName(system, folder, aside, leaf)) {
            carried.Rest(system, folder, leaf, former);
            return true;
        }
    }
    return false;
}

// Under the name lock: what replacements of the name that path gives left
// aside (Windows). One whose new file has the name is a former file that
// its run did not get to remove; any other holds the file's only copy and
// is put back. False, with keptCopy set, when one cannot be.
bool PutBackMovedAside(const fs::System& system, const char* path, EditError& error)
{
    fs::Folder place;
    std::string leaf;
    std::vector<std::string> names;
    if (!system.PlaceOf(path, place, leaf) || !system.ListFolder(place, AsidePrefix(leaf), names)) {
        return true;
    }
    for (const std::string& aside : names) {
        std::uint64_t made = 0;
        fs::Identity former;
        if (!MadeIndexOf(aside, leaf, made) || !system.IdentityIn(place, aside, former)) {
            continue;
        }
        fs::Identity named;
        if (system.IdentityIn(place, leaf, named) && named == fs::Identity{former.volume, made}) {
            system.RemoveNamed(place, aside);
        } else if (!PutBackAside(system, place, leaf, aside, former)) {
            error.keptCopy = fs::InFolder(place, aside);
            return false;
        }
    }
    return true;
}

// The user's journal, opened once per edit when first needed.
struct Journal {
    fs::Folder folder;
    bool usable = false;
    std::string refusal;

    void Open(const fs::System& system) { usable = journal::Open(system, folder, refusal); }
};

// Opens what path names, takes its lock within the wait and makes sure the
// name still leads to what is locked, starting over when it does not; then
// puts the file back where the journal shows a run that was cut short.
bool OpenLocked(const fs::System& system, const char* path, bool append, unsigned waitMs, fs::Original& original,
                Journal& journal, HeldMark& mark, EditError& error)
{
    const EditFailure unusable = append ? EditFailure::NotSaved : EditFailure::Unreadable;
    Wait wait(system, waitMs);
    fs::NameLock name;
    switch (system.LockName(path, wait.Remaining(), name)) {
    case fs::LockResult::Locked:
        if (!PutBackMovedAside(system, path, error)) {
            return Fail(error, EditFailure::NotSaved, fs::LastErrorText());
        }
        break;
    case fs::LockResult::Unsupported:
        break;
    case fs::LockResult::Held:
        return Fail(error, EditFailure::Busy, EditCause::Locked, fs::LastErrorText());
    case fs::LockResult::Failed:
        return FailOpening(error, unusable);
    }
    for (;;) {
        fs::Original candidate;
        switch (system.OpenOriginal(path, append, candidate)) {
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
        if (HeldHere(candidate.identity)) {
            return Fail(error, EditFailure::HeldHere, std::string());
        }
        fs::LockResult lock;
        while ((lock = system.TryLock(candidate)) == fs::LockResult::Held) {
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
        switch (system.Locate(path, candidate)) {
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
        // A program that may write the file would go on writing into the
        // former file once the new content took its name: the edit waits
        // for it to close the file, as for any that holds the file.
        while (!append && system.OthersWriting(candidate)) {
            if (!wait.Pause()) {
                return Fail(error, EditFailure::HeldForWriting, std::string());
            }
        }
        mark.Set(candidate.identity);
        // What a dead run's edit of this file may have left in its folder,
        // unless that name is the file's own (a file may be called
        // anything, and a hard link of it may be called that).
        fs::Identity staged;
        if (system.IdentityIn(candidate.folder, StagingName(candidate.identity), staged) &&
            staged != candidate.identity) {
            system.RemoveNamed(candidate.folder, StagingName(candidate.identity));
        }
        journal.Open(system);
        // A file this run may not write cannot be put back; its record
        // waits for a run that may.
        if (journal.usable && candidate.writable &&
            !journal::Recover(system, journal.folder, candidate, error)) {
            return false;
        }
        candidate.name = std::move(name);
        original = std::move(candidate);
        return true;
    }
}

// The first and the last bytes of the file, as an append shows them to
// the code that composes its block.
bool ReadEnds(const fs::System& system, const fs::Handle& file, AppendTarget& target)
{
    constexpr std::size_t HEAD = 4;
    constexpr std::size_t TAIL = 2;
    char bytes[HEAD];
    std::size_t got = 0;
    const std::size_t head = static_cast<std::size_t>(std::min<std::uint64_t>(target.size, HEAD));
    if (!system.ReadAt(file, 0, bytes, head, got)) {
        return false;
    }
    target.head.assign(bytes, got);
    const std::size_t tail = static_cast<std::size_t>(std::min<std::uint64_t>(target.size, TAIL));
    if (!system.ReadAt(file, target.size - tail, bytes, tail, got)) {
        return false;
    }
    target.tail.assign(bytes, got);
    return true;
}

// A file the new content is written to before it becomes the original's.
struct Staging {
    fs::Handle file;
    // In the original's folder, so that it can take the original's name.
    bool beside = false;
    // Its name in the original's folder, where it has one there.
    std::string name;
};

} // namespace

struct FileEdit::State {
    explicit State(const fs::System& system, unsigned lockWaitMs) : system(system), lockWaitMs(lockWaitMs) {}

    enum class Replaced { Done, NotKept, Moved, Changed, Failed, Unconfirmed };

    const fs::System& system;
    unsigned lockWaitMs;
    std::string path;
    fs::Original original;
    // What the overwrite in place writes the file through (file_system.h).
    fs::Handle writer;
    // The file as Open found it, to tell at the last look whether another
    // program wrote it meanwhile; and what that look found.
    fs::FileState asOpened;
    // What Read gave, for telling another program's appends to the
    // replaced file from a rewrite of it.
    journal::Sum readSum;
    std::uint64_t readSize = 0;
    EditFailure meanwhile = EditFailure::None;
    std::string meanwhileReason;
    HeldMark mark;
    Journal journal;
    bool opened = false;
    Staging staging;
    bool staged = false;
    std::uint64_t written = 0;
    std::uint64_t writeBehindFrom = 0;
    // How much of the original the new content holds: what was read, and
    // what other programs appended late that was carried after it.
    std::uint64_t carried = 0;
    EditError error;

    bool EnsureStaging();
    bool Unchanged();
    bool StillAsRead();
    bool CarryLate(const fs::Handle& target);
    void CarryLateAppends(const fs::Identity& made);
    Replaced TakeTheName(const fs::Identity& made, const std::string& aside);
    Replaced ReplaceByRename();
    bool KeepAppendsPast(std::uint64_t end);
    bool OverwriteInPlace();
    bool FailCommit(EditFailure failure, std::string reason);
    void Finish();
};

bool FileEdit::State::EnsureStaging()
{
    if (staged) {
        return true;
    }
    const fs::Folder& beside = original.folder;
    if (system.CreateUnnamed(beside, staging.file)) {
        staging.beside = true;
    } else if (system.CreateNamed(beside, StagingName(original.identity), staging.file)) {
        staging.beside = true;
        staging.name = StagingName(original.identity);
        system.DeleteOnClose(staging.file, true);
    } else {
        // A folder that takes no new file: the content will be copied over
        // the original, which only the journal makes safe, and it keeps
        // the staging file too. A named one there goes at once (POSIX) or
        // with its last handle (Windows, where an open file keeps its name).
        if (!journal.usable) {
            return FailCommit(EditFailure::NotSaved, journal.refusal);
        }
        if (!system.CreateUnnamed(journal.folder, staging.file)) {
            const std::string random = journal::RandomHex(system);
            const std::string name = "staging-" + random + ".tmp";
            if (random.empty() || !system.CreateNamed(journal.folder, name, staging.file)) {
                return FailCommit(EditFailure::NotSaved, fs::LastErrorText());
            }
            system.DeleteOnClose(staging.file, true);
            system.RemoveNamed(journal.folder, name);
        }
        staging.beside = false;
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
        staging.file.Close();
        if (!staging.name.empty()) {
            system.RemoveNamed(original.folder, staging.name);
        }
        staged = false;
    }
    // Closing the original gives up the lock, which must outlast every
    // change to the file and its name.
    writer.Close();
    original.file.Close();
    original.folder.handle.Close();
    original.name = fs::NameLock();
    mark.Clear();
    opened = false;
}

// The last look at the file before the new content takes its place: false,
// with what it found in meanwhile, when another program wrote the file
// since Open or may write it now.
bool FileEdit::State::Unchanged()
{
    fs::FileState now;
    if (!system.StateOf(original.file, now)) {
        meanwhile = EditFailure::NotSaved;
        meanwhileReason = fs::LastErrorText();
    } else if (now != asOpened) {
        meanwhile = EditFailure::Changed;
    } else if (system.OthersWriting(original)) {
        meanwhile = EditFailure::HeldForWriting;
    }
    return meanwhile == EditFailure::None;
}

// True when the opened file still starts with every byte that was read,
// all of its content as it was opened.
bool FileEdit::State::StillAsRead()
{
    if (readSize != asOpened.size) {
        return false;
    }
    journal::Sum now;
    std::vector<char> chunk(static_cast<std::size_t>(std::min<std::uint64_t>(readSize, LATE_CHUNK)));
    for (std::uint64_t offset = 0; offset < readSize;) {
        std::size_t got = 0;
        const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(readSize - offset, chunk.size()));
        if (!system.ReadAt(original.file, offset, chunk.data(), want, got) || got == 0) {
            return false;
        }
        now.Add(chunk.data(), got);
        offset += got;
    }
    return now.Value() == readSum.Value();
}

// A program that opened the file just before the rename may append to the
// replaced file just after it, where no one would see its bytes again.
// What it appended there beyond what the new content holds of it goes to
// the end of target, while the lock still keeps other edits out; only an
// append, though: a program that rewrote the file meanwhile left bytes
// that belong to its own content, not to the end of this one.
bool FileEdit::State::CarryLate(const fs::Handle& target)
{
    fs::FileState now;
    if (!system.StateOf(original.file, now)) {
        return false;
    }
    if (now.size <= carried || (carried == asOpened.size && !StillAsRead())) {
        return true;
    }
    if (!CarryFrom(system, original.file, carried, target, now.size)) {
        return false;
    }
    carried = now.size;
    return true;
}

// The same into the new content (made), once it has the name.
void FileEdit::State::CarryLateAppends(const fs::Identity& made)
{
    fs::FileState now;
    if (!system.StateOf(original.file, now) || now.size <= carried) {
        return;
    }
    fs::Handle added;
    fs::Identity identity;
    if (system.OpenToAppend(original.folder, original.leaf, added, identity) && identity == made) {
        CarryLate(added);
    }
}

// The replacement moved the original aside, but the new file (made) did not
// take the name: another program made a file of that name in the moment
// between (a logger that creates the file it appends to), or the name led
// nowhere for that moment. The new file gets what was appended to the
// original late and what that other file holds, at its end, and then takes
// the name from it in one step, so that the name does not lead nowhere
// again; only then does the original go. NotKept: the new file could not
// take the name, and the original has it back; Failed: not even that, and
// keptCopy names where the original is.
FileEdit::State::Replaced FileEdit::State::TakeTheName(const fs::Identity& made, const std::string& aside)
{
    const fs::Folder& folder = original.folder;
    OtherFile other;
    for (int attempt = 1; attempt <= REPLACE_ATTEMPTS; ++attempt) {
        if (attempt > 1) {
            system.PauseMs(REPLACE_PAUSE_MS);
        }
        fs::Handle staged;
        fs::Identity identity;
        if (!system.OpenToAppend(folder, staging.name, staged, identity) || identity != made || !CarryLate(staged)) {
            break;
        }
        staged.Close();
        if (system.RenameInFolder(folder, staging.name, original.leaf) ||
            (other.Into(system, folder, original.leaf, staging.name, made) &&
             other.TakeName(system, folder, staging.name, original.leaf))) {
            staging.name.clear();
            // What was appended to the original and to the other file in
            // the moment before.
            CarryLateAppends(made);
            other.Rest(system, folder, original.leaf, made);
            system.RemoveNamed(folder, aside);
            return system.SyncFolder(folder) == fs::SyncResult::Failed ? Replaced::Unconfirmed : Replaced::Done;
        }
    }
    if (system.RenameInFolder(folder, aside, original.leaf)) {
        return Replaced::NotKept;
    }
    error.keptCopy = fs::InFolder(folder, aside);
    return Replaced::Failed;
}

// Gives the staging file the original's name: flushed first, named where
// it has no name, and renamed over the original unless the name has been
// given to another file meanwhile.
FileEdit::State::Replaced FileEdit::State::ReplaceByRename()
{
    if (!system.Sync(staging.file)) {
        return Replaced::Failed;
    }
    const fs::Folder& folder = original.folder;
    if (staging.name.empty()) {
        const std::string name = StagingName(original.identity);
        if (!system.NameUnnamed(folder, staging.file, name)) {
            return Replaced::NotKept;
        }
        staging.name = name;
    }
    fs::Identity made;
    if (!system.IdentityIn(folder, staging.name, made)) {
        return Replaced::NotKept;
    }
    // Windows renames no file that is open without delete sharing.
    if (!system.DeleteOnClose(staging.file, false)) {
        return Replaced::NotKept;
    }
    staging.file.Close();
    const std::string aside = AsideName(original.leaf, made);
    bool moved = false;
    fs::RenameResult renamed = fs::RenameResult::Refused;
    for (int attempt = 1;; ++attempt) {
        // The last look before the rename: from here to the rename only a
        // program that takes no lock can still change the name.
        fs::Identity current;
        if (!system.IdentityIn(folder, original.leaf, current) || current != original.identity) {
            moved = true;
            break;
        }
        if (!Unchanged()) {
            return Replaced::Changed;
        }
        renamed = system.RenameOver(folder, staging.name, original.leaf, aside);
        if (renamed == fs::RenameResult::MovedAside) {
            const Replaced taken = TakeTheName(made, aside);
            if (taken != Replaced::NotKept) {
                return taken;
            }
            break;
        }
        if (renamed != fs::RenameResult::Transient || attempt == REPLACE_ATTEMPTS) {
            break;
        }
        system.PauseMs(REPLACE_PAUSE_MS);
    }
    if (!moved && renamed == fs::RenameResult::Renamed) {
        staging.name.clear();
        // The rename is on disk only once the folder is.
        const bool unconfirmed = system.SyncFolder(folder) == fs::SyncResult::Failed;
        CarryLateAppends(made);
        return unconfirmed ? Replaced::Unconfirmed : Replaced::Done;
    }
    // Not replaced: the staging file is read again, for the overwrite in
    // place, from its name.
    if (!system.OpenNamed(folder, staging.name, staging.file)) {
        return Replaced::Failed;
    }
    system.DeleteOnClose(staging.file, true);
    return moved ? Replaced::Moved : Replaced::NotKept;
}

// After the new content was written over the file's start: what another
// program appended meanwhile stands past end (the file's length before the
// new content, when that was longer), and is moved to the new content's
// end, as long as the file keeps growing.
bool FileEdit::State::KeepAppendsPast(std::uint64_t end)
{
    std::vector<char> late;
    std::uint64_t to = written;
    for (std::uint64_t from = end;;) {
        std::uint64_t size = 0;
        if (!system.SizeOf(writer, size)) {
            return false;
        }
        if (size <= from) {
            return system.Truncate(writer, to);
        }
        // What is read is taken from behind where it is written, never
        // from what was written over.
        late.resize(static_cast<std::size_t>(std::min<std::uint64_t>({size - from, LATE_CHUNK, end - written})));
        std::size_t got = 0;
        if (!system.ReadAt(writer, from, late.data(), late.size(), got) || got == 0 ||
            !system.WriteAt(writer, to, late.data(), got)) {
            return false;
        }
        from += got;
        to += got;
    }
}

// The in-place half of the rule in file_edit.h: the former content is kept
// whole in the journal until the new content is on disk.
bool FileEdit::State::OverwriteInPlace()
{
    assert(original.file.Valid() && staging.file.Valid());
    if (!journal.usable) {
        return FailCommit(EditFailure::NotSaved, journal.refusal);
    }
    std::uint64_t former = 0;
    fs::Stamp stamp;
    std::vector<std::uint64_t> sums;
    if (!system.SizeOf(original.file, former) || !system.StampOf(original.file, stamp) ||
        !journal::SumsOf(system, staging.file, 0, written, sums)) {
        return FailCommit(EditFailure::NotSaved, fs::LastErrorText());
    }
    journal::Entry entry(system, journal.folder, original.identity);
    journal::Sum copySum;
    if (!entry.BeginCopy(former, written, stamp, sums) ||
        !journal::CopyRange(system, original.file, entry.Copy(), former, &copySum) || !system.Sync(entry.Copy())) {
        std::string reason = fs::LastErrorText();
        entry.End();
        return FailCommit(EditFailure::NotSaved, std::move(reason));
    }
    if (!entry.MarkStarted(copySum.Value())) {
        std::string reason = fs::LastErrorText();
        entry.End();
        return FailCommit(EditFailure::NotSaved, std::move(reason));
    }
    // The last look, as before a rename, right before the first byte
    // changes: what another program wrote since the edit read the file
    // would be lost, and the copy would not be a copy. It comes before
    // this edit's own writer, which Windows would count.
    if (!Unchanged() || !system.OpenWriter(original, writer)) {
        const EditFailure failure = meanwhile == EditFailure::None ? EditFailure::NotSaved : meanwhile;
        std::string reason = meanwhile == EditFailure::None ? fs::LastErrorText() : meanwhileReason;
        entry.End();
        return FailCommit(failure, std::move(reason));
    }
    // Done only once the record says so: until then the next edit would
    // take the overwrite for one cut short and put the former content back.
    // A longer content is given its length first, so that what another
    // program appends meanwhile lands past it, where no write of it reaches.
    if ((written <= former || system.Truncate(writer, written)) &&
        journal::CopyRange(system, staging.file, writer, written) &&
        (written >= former || KeepAppendsPast(former)) && system.Sync(writer) && entry.End()) {
        // The file holds the new content, and the journal nothing of it.
        assert(!entry.InFlight());
        Finish();
        return true;
    }
    std::string reason = fs::LastErrorText();
    if (journal::CopyRange(system, entry.Copy(), writer, former) && system.Truncate(writer, former) &&
        system.Sync(writer)) {
        entry.End();
    } else {
        // The record stays too, so that the next edit puts the copy back.
        assert(entry.InFlight());
        error.keptCopy = entry.CopyPath();
    }
    return FailCommit(EditFailure::NotSaved, std::move(reason));
}

FileEdit::FileEdit(unsigned lockWaitMs) : FileEdit(lockWaitMs, fs::NativeSystem()) {}

FileEdit::FileEdit(unsigned lockWaitMs, const fs::System& system)
    : state(std::make_unique<State>(system, lockWaitMs))
{
}

FileEdit::~FileEdit()
{
    if (state->opened) {
        state->Finish();
    }
}

bool FileEdit::Open(const char* path)
{
    const fs::System& system = state->system;
    const unsigned lockWaitMs = state->lockWaitMs;
    if (state->opened) {
        state->Finish();
    }
    state = std::make_unique<State>(system, lockWaitMs);
    state->path = path;
    state->opened = OpenLocked(system, path, false, lockWaitMs, state->original, state->journal, state->mark,
                               state->error);
    if (state->opened && !system.StateOf(state->original.file, state->asOpened)) {
        Fail(state->error, EditFailure::Unreadable, fs::LastErrorText());
        state->Finish();
    }
    state->carried = state->asOpened.size;
    return state->opened;
}

std::uint64_t FileEdit::Size() const
{
    std::uint64_t size = 0;
    return state->opened && state->system.SizeOf(state->original.file, size) ? size : 0;
}

std::ptrdiff_t FileEdit::Read(char* buffer, std::size_t size)
{
    if (!state->opened) {
        return -1;
    }
    const std::ptrdiff_t got = state->system.Read(state->original.file, buffer, size);
    if (got < 0) {
        Fail(state->error, EditFailure::Unreadable, fs::LastErrorText());
        return got;
    }
    state->readSum.Add(buffer, static_cast<std::size_t>(got));
    state->readSize += static_cast<std::uint64_t>(got);
    return got;
}

std::ptrdiff_t FileEdit::ReadAt(std::uint64_t offset, char* buffer, std::size_t size)
{
    if (!state->opened) {
        return -1;
    }
    std::size_t got = 0;
    if (!state->system.ReadAt(state->original.file, offset, buffer, size, got)) {
        Fail(state->error, EditFailure::Unreadable, fs::LastErrorText());
        return -1;
    }
    return static_cast<std::ptrdiff_t>(got);
}

bool FileEdit::Write(const char* data, std::size_t size)
{
    State& edit = *state;
    if (!edit.opened || edit.error.failure != EditFailure::None || !edit.EnsureStaging()) {
        return false;
    }
    if (!edit.system.WriteAll(edit.staging.file, data, size)) {
        return edit.FailCommit(EditFailure::NotSaved, fs::LastErrorText());
    }
    edit.written += size;
    if (edit.written - edit.writeBehindFrom >= WRITE_BEHIND) {
        edit.system.StartWriteBack(edit.staging.file, edit.writeBehindFrom, edit.written - edit.writeBehindFrom);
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
    if (!edit.system.StillNamed(edit.path.c_str(), edit.original)) {
        return edit.FailCommit(EditFailure::Moved, std::string());
    }
    // Renaming keeps the file as it was only when it has no other name and
    // the new file can carry all it has beyond its bytes.
    if (edit.original.links == 1 && edit.staging.beside &&
        edit.system.CarryMetadata(edit.original, edit.staging.file)) {
        const State::Replaced replaced = edit.ReplaceByRename();
        // Whatever the outcome, the lock is still held; the staging file
        // has become the file (Done, Unconfirmed: it has no name of its own
        // left) or is open to be copied over it in place (NotKept).
        assert(edit.original.file.Valid());
        assert((replaced != State::Replaced::Done && replaced != State::Replaced::Unconfirmed) ||
               edit.staging.name.empty());
        assert(replaced != State::Replaced::NotKept || edit.staging.file.Valid());
        switch (replaced) {
        case State::Replaced::Done:
            edit.Finish();
            return true;
        case State::Replaced::Moved:
            return edit.FailCommit(EditFailure::Moved, std::string());
        case State::Replaced::Changed:
            return edit.FailCommit(edit.meanwhile, edit.meanwhileReason);
        case State::Replaced::Failed:
            return edit.FailCommit(EditFailure::NotSaved, fs::LastErrorText());
        case State::Replaced::Unconfirmed:
            return edit.FailCommit(EditFailure::Unconfirmed, fs::LastErrorText());
        case State::Replaced::NotKept:
            break;
        }
    }
    if (!edit.Unchanged()) {
        return edit.FailCommit(edit.meanwhile, edit.meanwhileReason);
    }
    return edit.OverwriteInPlace();
}

const EditError& FileEdit::Error() const
{
    return state->error;
}

bool AppendToFile(const char* path, const char* data, std::size_t size, EditError& error, unsigned lockWaitMs)
{
    return AppendToFile(path, data, size, error, lockWaitMs, fs::NativeSystem());
}

bool AppendToFile(const char* path, const char* data, std::size_t size, EditError& error, unsigned lockWaitMs,
                  const fs::System& system)
{
    const AppendComposer asGiven = [data, size](const AppendTarget&, std::string& block, std::string&) {
        block.assign(data, size);
        return true;
    };
    return AppendToFile(path, asGiven, error, lockWaitMs, system);
}

bool AppendToFile(const char* path, const AppendComposer& compose, EditError& error, unsigned lockWaitMs)
{
    return AppendToFile(path, compose, error, lockWaitMs, fs::NativeSystem());
}

bool AppendToFile(const char* path, const AppendComposer& compose, EditError& error, unsigned lockWaitMs,
                  const fs::System& system)
{
    error = EditError();
    fs::Original original;
    Journal journal;
    HeldMark mark;
    if (!OpenLocked(system, path, true, lockWaitMs, original, journal, mark, error)) {
        return false;
    }
    AppendTarget target;
    if (!system.SizeOf(original.file, target.size) || !ReadEnds(system, original.file, target)) {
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
    // Without a journal a long append goes out unrecorded, as it would on
    // a system without one: only a kill in its middle can tear it.
    journal::Entry entry(system, journal.folder, original.identity);
    if (journal.usable && former % UNDIVIDED_WRITE + size > UNDIVIDED_WRITE) {
        journal::BlockSums sums(former);
        sums.Add(data, size);
        fs::Stamp stamp;
        if (!system.StampOf(original.file, stamp) || !entry.BeginAppend(former, former + size, stamp, sums.Done())) {
            std::string reason = fs::LastErrorText();
            entry.End();
            return Fail(error, EditFailure::NotSaved, std::move(reason));
        }
    }
    if (!system.AppendAll(original.file, data, size) || !system.Sync(original.file)) {
        std::string reason = fs::LastErrorText();
        if (system.Truncate(original.file, former) && system.Sync(original.file)) {
            entry.End();
        }
        return Fail(error, EditFailure::NotSaved, std::move(reason));
    }
    entry.End();
    if (!original.file.Close()) {
        return Fail(error, EditFailure::NotSaved, fs::LastErrorText());
    }
    return true;
}
