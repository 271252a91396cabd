// The user's journal: a folder of the user's own (POSIX
// $XDG_STATE_HOME/galdric or ~/.local/state/galdric, Windows
// %LOCALAPPDATA%\Galdric) that holds, for each overwrite in place and each
// long append in flight, a record and (overwrite) a complete copy of the
// file's former content. A run killed half way leaves them there, and the
// next edit or append of the same file puts the file back from them.
//
// Nothing else is trusted: the folder must be a real folder, the user's,
// that no one else may write into; an entry is used only when it is a
// regular file with one link, the user's, readable by the user alone and
// of the size its record gives, and it is opened without following a link
// or waiting. A file's own attributes, or a path anyone hands us, are
// never read as a record.
//
// Entries, named after the edited file's identity (its volume and file
// number, each as 16 hex digits, "<volume>-<file>"):
//   "<volume>-<file>.record"            the record, at most one per file:
//                                       the file's lock keeps every other
//                                       Galdric run from that file
//   "<volume>-<file>-<16 random hex>.copy"
//                                       the copy; random, so that a copy
//                                       kept after a failed recovery is
//                                       never taken by a later edit
// A record is the text
//   "galdric journal 1\n<status> <kind> <volume> <file> <former> <intended> <copy>\n"
// with the numbers in decimal, kind "overwrite" or "append", copy the
// copy's name ("-" for an append) and status "copying" while the copy is
// made (the file is not touched yet), then "started", written and flushed
// before the first byte of the file changes, and "settled" once the file
// is as it should be again, just before the entries are removed. An empty
// record is one cut short between its making and its writing: nothing had
// started.
#pragma once

#include "platform/file_edit.h"
#include "platform/file_system.h"

#include <cstdint>
#include <string>

namespace journal {

// Opens the user's journal, making it when missing, and checks that it is
// the user's alone; false with the reason it may not be used.
bool Open(const file_system::System& system, file_system::Folder& folder, std::string& refusal);

// The record of one overwrite or append in flight, made by this run under
// the file's lock; a run that ends normally removes it.
class Entry {
public:
    Entry(const file_system::System& system, const file_system::Folder& folder, const file_system::Identity& file);
    Entry(const Entry&) = delete;
    Entry& operator=(const Entry&) = delete;

    // Overwrite: records the overwrite as "copying" and creates the copy,
    // empty, for the caller to fill (through Copy()) and flush.
    bool BeginCopy(std::uint64_t former, std::uint64_t intended);
    const file_system::Handle& Copy() const;
    // Overwrite: the copy is complete and on disk; the record says so, and
    // is itself on disk, before the file changes.
    bool MarkStarted();
    // Append: records it as started, on disk, before the file changes.
    bool BeginAppend(std::uint64_t former, std::uint64_t intended);
    // The step is done (or undone): marks the record settled, then removes
    // the copy and the record. False when the mark could not be written:
    // the next edit of the file would then take the step for one cut
    // short, and the copy is still open for putting the former content
    // back now.
    bool End();

    // The copy's full path, for the user.
    std::string CopyPath() const;
    // Whether the record of this run is still in the journal: begun and not
    // ended.
    bool InFlight() const { return recorded; }

private:
    bool WriteRecord(const char* status, const char* kind, std::uint64_t former, std::uint64_t intended);

    const file_system::System& system;
    const file_system::Folder& folder;
    file_system::Identity identity;
    std::string key;
    std::string copyName;
    file_system::Handle record;
    bool recorded = false;
    file_system::Handle copy;
};

// Under the file's lock: puts the file back as a run that was cut short
// left it, when the journal holds a record of that file. A record of a run
// that is gone is what any record found then is, since that run held the
// lock. Sets error.interrupted (and interruptedCopy) where the file had to
// be left as it is; false, with error set, when putting it back failed.
bool Recover(const file_system::System& system, const file_system::Folder& folder,
             const file_system::Original& original, EditError& error);

// 16 lower-case hex digits from the system's random source; empty when it
// gives none.
std::string RandomHex(const file_system::System& system);

// Copies the first size bytes of from over the start of to.
bool CopyRange(const file_system::System& system, const file_system::Handle& from, const file_system::Handle& to,
               std::uint64_t size);

} // namespace journal
