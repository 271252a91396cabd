// The user's journal: a folder of the user's own (POSIX
// $XDG_STATE_HOME/galdric or ~/.local/state/galdric, Windows
// %LOCALAPPDATA%\Galdric) that holds, for each overwrite in place and each
// long append in flight, a record and (overwrite) a complete copy of the
// file's former content. A run killed half way leaves them there, and the
// next edit or append of the same file puts the file back from them.
//
// Nothing else is trusted: the folder must be a real folder, the user's,
// that no one else may write into, on a path whose every folder is the
// user's or the system's and writable by no one else (file_system.h,
// JournalPath); an entry is used only when it is a regular file with one
// link, the user's, readable by the user alone and of the size its record
// gives, and it is opened without following a link or waiting. A file's
// own attributes, or a path anyone hands us, are never read as a record.
//
// A record puts back only the very file it was made for, and only when
// that file holds nothing but what the run cut short wrote. Its volume and
// file numbers find it, but a number is handed on once its file is gone,
// and a file system mounted anew may give the same ones: the file's Stamp
// must match as well (a file with another one is not the record's file,
// which is gone, and the record is settled). Then the bytes: an overwrite
// writes the new content from the start, and a write is cut short only at
// a page of the file's cache (a multiple of SUM_BLOCK of its offsets), so
// what a kill leaves is the new content's first k bytes over the former
// content, k such a point or the new length, at the former length, or the
// new content at its own length once it was cut to it. The record holds a
// sum of each SUM_BLOCK of the new content and of the whole copy, and the
// file is compared with the copy byte for byte; an append's record holds
// the sums of the appended block. A file that is anything else was changed
// by another program since (an append, a rewrite), and is left as it is.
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
//   "galdric journal 2\n<status> <copy sum> <kind> <volume> <file>
//    <file system> <generation> <created> <changed> <former> <intended>
//    <copy>\n<sums>\n"
// on two lines, with the numbers in decimal and the sums as 16 lower-case
// hex digits each (the copy's sum, 0 until the copy is made and for an
// append; the sums of the intended bytes, one for each stretch of them up
// to the next multiple of SUM_BLOCK of the file's offsets, written one
// after another), the file system, generation, created and changed the
// file's Stamp before the step, kind "overwrite" or "append", copy the
// copy's name ("-" for an append) and status "copying" while the copy is
// made (the file is not touched yet), then "started", written with the
// copy's sum and flushed before the first byte of the file changes, and
// "settled" once the file is as it should be again, just before the
// entries are removed. An empty record is one cut short between its
// making and its writing: nothing had started.
#pragma once

#include "platform/file_edit.h"
#include "platform/file_system.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace journal {

// Opens the user's journal, making it when missing, and checks that it is
// the user's alone; false with the reason it may not be used.
bool Open(const file_system::System& system, file_system::Folder& folder, std::string& refusal);

// The stretch of a file's offsets that one write of the cache covers at
// least; see above.
constexpr std::uint64_t SUM_BLOCK = 4096;

// A sum of bytes, 64 bits, taken eight bytes at a time (every edit sums
// what it reads, so it must cost little beside the reading): what tells a
// stretch of a file from another one, not a guard against a forger (the
// file is the user's own). The same bytes give the same sum however they
// are handed over.
class Sum {
public:
    void Add(const char* data, std::size_t size);
    std::uint64_t Value() const;

private:
    std::uint64_t value = 14695981039346656037ull;
    std::uint64_t length = 0;
    // The bytes of a word not yet complete.
    char pending[8] = {};
    std::size_t pendingBytes = 0;
};

// The sums of bytes that stand at a file's offsets from `at` on, one for
// each stretch up to the next multiple of SUM_BLOCK.
class BlockSums {
public:
    explicit BlockSums(std::uint64_t at) : at(at) {}
    void Add(const char* data, std::size_t size);
    // The sums, the last one of a shorter stretch as well.
    std::vector<std::uint64_t> Done();

private:
    std::uint64_t at;
    Sum current;
    bool open = false;
    std::vector<std::uint64_t> sums;
};

// The block sums of the first size bytes of file, as they stand at the
// file's offsets from at on.
bool SumsOf(const file_system::System& system, const file_system::Handle& file, std::uint64_t at, std::uint64_t size,
            std::vector<std::uint64_t>& sums);

// The record of one overwrite or append in flight, made by this run under
// the file's lock; a run that ends normally removes it.
class Entry {
public:
    Entry(const file_system::System& system, const file_system::Folder& folder, const file_system::Identity& file);
    Entry(const Entry&) = delete;
    Entry& operator=(const Entry&) = delete;

    // Overwrite: records the overwrite as "copying", with the block sums
    // of the new content and the file's stamp (taken under the lock before
    // the step), and creates the copy, empty, for the caller to fill
    // (through Copy()) and flush.
    bool BeginCopy(std::uint64_t former, std::uint64_t intended, const file_system::Stamp& stamp,
                   const std::vector<std::uint64_t>& sums);
    const file_system::Handle& Copy() const;
    // Overwrite: the copy, whose sum is copySum, is complete and on disk;
    // the record says so, and is itself on disk, before the file changes.
    bool MarkStarted(std::uint64_t copySum);
    // Append: records it as started, with the file's stamp and the block
    // sums of the appended bytes, on disk, before the file changes.
    bool BeginAppend(std::uint64_t former, std::uint64_t intended, const file_system::Stamp& stamp,
                     const std::vector<std::uint64_t>& sums);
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
    bool WriteRecord(const char* status, const char* kind, std::uint64_t former, std::uint64_t intended,
                     const file_system::Stamp& stamp, const std::vector<std::uint64_t>& sums);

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
// left it, when the journal holds a record of that file and the file holds
// nothing but what that run wrote (see above). A record of a run that is
// gone is what any record found then is, since that run held the lock.
// Sets error.interrupted (and interruptedCopy) where the file had to be
// left as it is; false, with error set, when putting it back failed.
bool Recover(const file_system::System& system, const file_system::Folder& folder,
             const file_system::Original& original, EditError& error);

// 16 lower-case hex digits from the system's random source; empty when it
// gives none.
std::string RandomHex(const file_system::System& system);

// Copies the first size bytes of from over the start of to, adding them
// to sum when one is given.
bool CopyRange(const file_system::System& system, const file_system::Handle& from, const file_system::Handle& to,
               std::uint64_t size, Sum* sum = nullptr);

} // namespace journal
