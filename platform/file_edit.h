// Editing an existing file as a whole, and appending to a file, so that the
// file ends up exactly as it was or exactly as intended, stays the file it
// was (its identity, links, owner, mode, ACL and extended attributes), and
// is never written across to another file.
//
// What an edit can rely on:
//
// - The name is resolved once. The file that was opened is the file that
//   is read, locked and given the new content; when the name leads to
//   another file by the time of the write-back (a link re-pointed, the file
//   replaced), the write-back is refused and the file is left alone.
// - Only a regular file is edited. A folder, a FIFO, a socket or a device
//   is refused before anything is read from it, and opening never waits
//   (a FIFO without a writer does not block).
// - An edit holds an exclusive lock on the opened file from Open to the
//   end of Commit, and AppendToFile takes the same lock, so edits and
//   appends of one file from any number of processes follow each other and
//   none loses another's update. The lock is advisory: it keeps out other
//   Galdric edits, not other programs. The wait for it is bounded
//   (EDIT_LOCK_WAIT_MS); a lock that a file system does not offer is done
//   without. After the lock is granted the name is checked again, and an
//   edit that finds the file replaced meanwhile starts over on the new one.
//   On Windows the names of the file's folder are locked as well (a named
//   mutex of the session, found from the folder's identity whichever name
//   reaches it): ReplaceFile leaves the name without a file for a moment.
//   A run ended in that moment leaves the former file under a temporary
//   name, and the next edit or append of the name puts it back before
//   anything else. A program that takes no lock may make a new file of
//   the name in that moment (a logger that creates the file it appends
//   to): the edit's new content then takes the name from it and gets what
//   it holds at its end; the former file is removed only once the name
//   leads to the new content, and a run that can neither finish that nor
//   put the former file back says where it is kept (keptCopy).
// - The new content takes the file's place by rename when that keeps the
//   file as it was: one link, the owner and group, the mode bits, the ACL
//   and the extended attributes carried over, and the rename allowed.
//   Otherwise (other hard links, another user's file, a folder the user
//   may not write into, a bind-mounted file, ...) the file is overwritten
//   in place: a complete copy of its former content is kept in the user's
//   journal (journal.h) until the new content is on disk, and the former
//   content is put back from it when the overwrite fails. Where the journal
//   cannot be used (no home folder, a folder that is not the user's alone)
//   an edit that needs the overwrite in place is refused, with the reason.
// - On Windows a file that another program holds open for writing is not
//   replaced under it: that program would go on writing into the former
//   file. Open waits for it to close the file, within the lock's wait,
//   and the commit looks again (HeldForWriting). Appends are not affected.
//   POSIX cannot tell.
// - A file the user may not write is not rewritten by way of its folder:
//   reading it works, the commit fails with the system's reason.
// - Every step is checked, the flush of the folder after a rename
//   included; a file-size limit shows as a failed write ("File too large")
//   in a process that ignores SIGXFSZ. One that does not is killed by the
//   signal instead, so the stand-in shell must ignore it.
// - No temporary file is left behind: the new content is written to an
//   unnamed file where the system has them (Linux O_TMPFILE, Windows
//   delete-on-close). A named one has a name made from the file's identity
//   (".gld-<file index in hex>.tmp"), so that what a dead run left is found
//   by the next edit or append of the same file without looking through
//   the folder.
// - A run killed in the middle of an overwrite in place, or of an append
//   that a kill can cut short (one that does not fit in the file's last
//   page, see file_edit.cpp), leaves its record and copy in the journal;
//   the next edit or append of that file, under the lock, puts the file
//   back as it was, or, where the file no longer fits the record, leaves
//   it as it is and says so (EditError::interrupted).
// - A second edit of a file that an edit of this same process holds (a
//   command run from the message loop of another's prompt) is refused at
//   once: waiting for the lock would wait for its own thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace file_system {
class System;
}

// How long an edit or an append waits for another edit of the same file
// before it leaves the file as it is. An edit keeps the lock while it asks
// the user, so this is also how long a second command waits for a prompt
// of the first to be answered.
constexpr unsigned EDIT_LOCK_WAIT_MS = 10000;

enum class EditFailure {
    None,
    // Open: the file is missing, is not a regular file, or cannot be read.
    Unreadable,
    // Open, AppendToFile: another edit of the file held it for the whole wait.
    Busy,
    // Commit: the name no longer leads to the file that was opened.
    Moved,
    // Commit, AppendToFile: the system refused a step; the reason says which.
    NotSaved,
    // Commit: the file has its new content, but the flush of its folder
    // after the rename failed, so the system could not confirm that the
    // change is on disk.
    Unconfirmed,
    // Open, AppendToFile: an edit of this process holds the file, one that
    // waits for the user's answer to a prompt.
    HeldHere,
    // Commit: another program wrote the file after it was opened; the file
    // is as that program left it.
    Changed,
    // Open, Commit (Windows): another program has the file open for
    // writing and would go on writing into the former file once the new
    // content took its name; the file is left to it. Open waits for that
    // program as long as for the lock.
    HeldForWriting,
};

// What a failure to open a file comes down to, where the user knows it by
// a name of its own; Other leaves it to the system's words.
enum class EditCause {
    Other,
    // The file, or a folder on its path, does not exist.
    Missing,
    // The system refused the access.
    Denied,
    // A folder, a FIFO, a device: not a regular file.
    NotRegular,
    // Another Galdric edit or append held the file for the whole wait.
    Locked,
};

struct EditError {
    EditFailure failure = EditFailure::None;
    EditCause cause = EditCause::Other;
    // The system's words for it ("No space left on device", "Access is
    // denied."); empty for Moved.
    std::string reason;
    // Where the file's former content is kept, when an overwrite in place
    // failed and even putting the former content back failed, or when a
    // replacement (Windows) found its name taken by another program's new
    // file and could give the name neither to the new content nor back to
    // the former file; empty otherwise.
    std::string keptCopy;
    // Open, AppendToFile, also when they succeed: an earlier edit of the
    // file was cut short, and the file did not fit what the journal held
    // of it, so it was left as it is. interruptedCopy names what the
    // journal kept of it (the copy of its former content, or an entry it
    // could not trust); empty when nothing was kept.
    bool interrupted = false;
    std::string interruptedCopy;
};

// One edit of one existing file: Open, Read to the end, Write the new
// content, Commit. An edit that is destroyed without a successful Commit
// leaves the file as it was.
class FileEdit {
public:
    explicit FileEdit(unsigned lockWaitMs = EDIT_LOCK_WAIT_MS);
    // The same on a system that a test hands over (file_edit_testing.h).
    FileEdit(unsigned lockWaitMs, const file_system::System& system);
    ~FileEdit();
    FileEdit(const FileEdit&) = delete;
    FileEdit& operator=(const FileEdit&) = delete;

    // Opens and locks the file that path names (following symbolic links).
    // False with Unreadable, Busy, HeldHere or HeldForWriting, or NotSaved
    // when a file cut short before could not be put back.
    bool Open(const char* path);

    // The file's size as it was opened; 0 when the system cannot tell.
    std::uint64_t Size() const;

    // Reads the file's content from the start, in order: the number of
    // bytes read, 0 at the end, -1 on an error (Unreadable).
    std::ptrdiff_t Read(char* buffer, std::size_t size);

    // Reads from offset without moving where Read goes on: for a pass over
    // the content before it is read in order. As Read, -1 on an error.
    std::ptrdiff_t ReadAt(std::uint64_t offset, char* buffer, std::size_t size);

    // Adds to the new content; nothing reaches the file before Commit.
    // False once a write has failed (NotSaved).
    bool Write(const char* data, std::size_t size);

    // Makes what was written the file's content. False with Moved,
    // Changed, HeldForWriting or NotSaved, and the file is then as it was,
    // unless keptCopy is set (the file may be torn, its former content is
    // in that copy); or false with Unconfirmed (the file has its new
    // content, but the system could not confirm that it is on disk).
    bool Commit();

    const EditError& Error() const;

private:
    struct State;
    std::unique_ptr<State> state;
};

// Appends data (a whole line with its line end, as the caller composed it)
// at the end of the file that path names, creating it when it is missing,
// under the lock that edits take. On any failure the file is cut back to
// its former length. Appends never interleave: a block of any length goes
// out whole before another Galdric append or edit of the file starts, and
// a block the system takes in one write call (any below 2 GB) does not
// interleave with other programs' appends either.
bool AppendToFile(const char* path, const char* data, std::size_t size, EditError& error,
                  unsigned lockWaitMs = EDIT_LOCK_WAIT_MS);

// The file an append lands on, as it is under the lock: its length and its
// first and last bytes (at most 4 and 2; fewer in a shorter file).
struct AppendTarget {
    std::uint64_t size = 0;
    std::string head;
    std::string tail;
};

// Composes the block to append from what the file holds, so that it fits
// the file's encoding and its last line; false, with the reason in
// refusal, leaves the file as it is (NotSaved).
using AppendComposer = std::function<bool(const AppendTarget& target, std::string& block, std::string& refusal)>;

// As above, with the block composed under the lock.
bool AppendToFile(const char* path, const AppendComposer& compose, EditError& error,
                  unsigned lockWaitMs = EDIT_LOCK_WAIT_MS);
