// The system an edit runs on, with a test's hand in it: every step is
// counted and named as it is taken, one chosen step can be made to fail
// (with errno set, as the system would), and a test can act after any step
// (shut a file system down, re-point a name).
#pragma once

#include "platform/file_system.h"

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

// Wraps the real file operations so that a run can be broken at one exact step. Nearly all
// overrides have one shape: Take records the step and decides whether it may go ahead, the base
// class does the work, and Done gives the test its turn before the result goes back. The short
// circuit in each expression matters, because a step chosen to fail never reaches the base class
// and so leaves the disk and the output arguments as they were. The record is mutable because the
// overridden methods are const.
class TestSystem : public file_system::System {
public:
    // The step to fail, counting every step from 1; 0 fails none.
    int failAt = 0;
    // Put in errno only for the step chosen by failAt; failures that really happen keep the errno
    // the system gave them.
    int failWith = EIO;
    // Called after each step is taken (whatever it returned), with its name.
    std::function<void(const std::string& step)> after;
    // Take the name lock as Windows does (POSIX has none), so that the
    // steps that depend on it run here too.
    bool nameLocked = false;

    // The steps taken so far, by name, and how many.
    mutable std::vector<std::string> taken;

    using Handle = file_system::Handle;
    using Folder = file_system::Folder;
    using Original = file_system::Original;
    using Identity = file_system::Identity;
    using Facts = file_system::Facts;

    file_system::LockResult LockName(const char* path, unsigned waitMs, file_system::NameLock& lock) const override
    {
        // Counted before nameLocked is looked at, so the step has the same place in the count
        // whichever way the lock is answered.
        if (!Take("LockName")) {
            return file_system::LockResult::Failed;
        }
        // With nameLocked set the base class is not called: the caller is told Locked while lock
        // stays as it was passed in and waitMs plays no part.
        const auto result = nameLocked ? file_system::LockResult::Locked : System::LockName(path, waitMs, lock);
        return Done("LockName", result);
    }
    file_system::OpenResult OpenOriginal(const char* path, bool append, Original& original) const override
    {
        // The base call is an argument of Done, so it has finished and filled original by the time
        // the test's hook runs.
        return Take("OpenOriginal") ? Done("OpenOriginal", System::OpenOriginal(path, append, original))
                                    : file_system::OpenResult::Failed;
    }
    file_system::LockResult TryLock(const Original& original) const override
    {
        return Take("TryLock") ? Done("TryLock", System::TryLock(original)) : file_system::LockResult::Failed;
    }
    // A probe that fails finds a writer, as the system's refusal of it does.
    bool OthersWriting(const Original& original) const override
    {
        // The short circuit is turned round here: a false from Take becomes true at once, without
        // the probe being made, where the && used by the other bool steps would have answered that
        // nobody is writing.
        return !Take("OthersWriting") || Done("OthersWriting", System::OthersWriting(original));
    }
    bool OpenWriter(const Original& original, Handle& writer) const override
    {
        return Take("OpenWriter") && Done("OpenWriter", System::OpenWriter(original, writer));
    }
    bool StateOf(const Handle& file, file_system::FileState& state) const override
    {
        return Take("StateOf") && Done("StateOf", System::StateOf(file, state));
    }
    file_system::LocateResult Locate(const char* path, Original& original) const override
    {
        return Take("Locate") ? Done("Locate", System::Locate(path, original)) : file_system::LocateResult::Failed;
    }
    // The base class checks the name when this step is reached, so a name re-pointed by the hook
    // after an earlier step is already in place for it.
    bool StillNamed(const char* path, const Original& original) const override
    {
        return Take("StillNamed") && Done("StillNamed", System::StillNamed(path, original));
    }
    bool IdentityIn(const Folder& folder, const std::string& name, Identity& identity) const override
    {
        return Take("IdentityIn") && Done("IdentityIn", System::IdentityIn(folder, name, identity));
    }
    bool CreateUnnamed(const Folder& folder, Handle& file) const override
    {
        return Take("CreateUnnamed") && Done("CreateUnnamed", System::CreateUnnamed(folder, file));
    }
    // A failure chosen here comes before anything is created, so there is no file under that name
    // to clean up from this call.
    bool CreateNamed(const Folder& folder, const std::string& name, Handle& file) const override
    {
        return Take("CreateNamed") && Done("CreateNamed", System::CreateNamed(folder, name, file));
    }
    bool NameUnnamed(const Folder& folder, const Handle& file, const std::string& name) const override
    {
        return Take("NameUnnamed") && Done("NameUnnamed", System::NameUnnamed(folder, file, name));
    }
    bool DeleteOnClose(const Handle& file, bool remove) const override
    {
        return Take("DeleteOnClose") && Done("DeleteOnClose", System::DeleteOnClose(file, remove));
    }
    bool OpenNamed(const Folder& folder, const std::string& name, Handle& file) const override
    {
        return Take("OpenNamed") && Done("OpenNamed", System::OpenNamed(folder, name, file));
    }
    bool RemoveNamed(const Folder& folder, const std::string& name) const override
    {
        return Take("RemoveNamed") && Done("RemoveNamed", System::RemoveNamed(folder, name));
    }
    bool CarryMetadata(const Original& original, const Handle& staging) const override
    {
        return Take("CarryMetadata") && Done("CarryMetadata", System::CarryMetadata(original, staging));
    }
    // The chosen failure answers Refused, and since the base class was not called, from, to and
    // aside all still stand as they did before the step.
    file_system::RenameResult RenameOver(const Folder& folder, const std::string& from, const std::string& to,
                                         const std::string& aside) const override
    {
        return Take("RenameOver") ? Done("RenameOver", System::RenameOver(folder, from, to, aside))
                                  : file_system::RenameResult::Refused;
    }
    bool RenameInFolder(const Folder& folder, const std::string& from, const std::string& to) const override
    {
        return Take("RenameInFolder") && Done("RenameInFolder", System::RenameInFolder(folder, from, to));
    }
    file_system::SyncResult SyncFolder(const Folder& folder) const override
    {
        return Take("SyncFolder") ? Done("SyncFolder", System::SyncFolder(folder)) : file_system::SyncResult::Failed;
    }
    bool Missing(const char* path) const override
    {
        // A failed look finds something there, as a look that the system
        // refuses does.
        return Take("Missing") && Done("Missing", System::Missing(path));
    }
    bool PlaceOf(const char* path, Folder& folder, std::string& leaf) const override
    {
        return Take("PlaceOf") && Done("PlaceOf", System::PlaceOf(path, folder, leaf));
    }
    bool JournalPath(std::string& path) const override
    {
        return Take("JournalPath") && Done("JournalPath", System::JournalPath(path));
    }
    file_system::MakeResult MakeFolder(const std::string& path) const override
    {
        return Take("MakeFolder") ? Done("MakeFolder", System::MakeFolder(path)) : file_system::MakeResult::Failed;
    }
    bool OpenFolder(const std::string& path, Folder& folder, Facts& facts) const override
    {
        return Take("OpenFolder") && Done("OpenFolder", System::OpenFolder(path, folder, facts));
    }
    bool OpenEntry(const Folder& folder, const std::string& name, Handle& file, Facts& facts) const override
    {
        return Take("OpenEntry") && Done("OpenEntry", System::OpenEntry(folder, name, file, facts));
    }
    bool ListFolder(const Folder& folder, const std::string& prefix, std::vector<std::string>& names) const override
    {
        return Take("ListFolder") && Done("ListFolder", System::ListFolder(folder, prefix, names));
    }
    bool Random(void* bytes, std::size_t size) const override
    {
        return Take("Random") && Done("Random", System::Random(bytes, size));
    }
    // The result is a signed count, so the chosen failure is -1; a 0 would read as a count of no
    // bytes.
    std::ptrdiff_t Read(const Handle& file, char* buffer, std::size_t size) const override
    {
        return Take("Read") ? Done("Read", System::Read(file, buffer, size)) : -1;
    }
    bool ReadAt(const Handle& file, std::uint64_t offset, char* buffer, std::size_t size,
                std::size_t& got) const override
    {
        return Take("ReadAt") && Done("ReadAt", System::ReadAt(file, offset, buffer, size, got));
    }
    // A chosen failure writes none of the bytes, so it stands for a write refused outright and not
    // for one cut short.
    bool WriteAll(const Handle& file, const char* data, std::size_t size) const override
    {
        return Take("WriteAll") && Done("WriteAll", System::WriteAll(file, data, size));
    }
    bool WriteAt(const Handle& file, std::uint64_t offset, const char* data, std::size_t size) const override
    {
        return Take("WriteAt") && Done("WriteAt", System::WriteAt(file, offset, data, size));
    }
    bool AppendAll(const Handle& file, const char* data, std::size_t size) const override
    {
        return Take("AppendAll") && Done("AppendAll", System::AppendAll(file, data, size));
    }
    bool SizeOf(const Handle& file, std::uint64_t& size) const override
    {
        return Take("SizeOf") && Done("SizeOf", System::SizeOf(file, size));
    }
    bool Truncate(const Handle& file, std::uint64_t size) const override
    {
        return Take("Truncate") && Done("Truncate", System::Truncate(file, size));
    }
    // When this is the failing step, the writes before it have still been made; only the flush is
    // left out.
    bool Sync(const Handle& file) const override { return Take("Sync") && Done("Sync", System::Sync(file)); }

private:
    // Must be called exactly once per step and before the base class, since the length of taken is
    // the step number. The list is changed without a lock, so one object serves one thread at a
    // time.
    bool Take(const char* step) const
    {
        // Recorded before the test for failure, so the failing step is the last name in taken at
        // that moment.
        taken.emplace_back(step);
        // Equality makes one step fail and lets later ones through, a retry included. With failAt
        // 3 and the steps LockName, OpenOriginal, TryLock, the size is 3 at TryLock, which fails;
        // a second TryLock is step 4 and runs. Clearing taken starts the count again from 1.
        if (static_cast<int>(taken.size()) == failAt) {
            errno = failWith;
            return false;
        }
        return true;
    }
    // Result is deduced, so the enums, bools and byte counts of the different steps pass through
    // unchanged. A step failed by Take does not come here, so the hook is not called for it.
    template <typename Result> Result Done(const char* step, Result result) const
    {
        // An empty std::function throws when called, so a test that sets no hook must skip this.
        if (after) {
            // The hook may make system calls of its own that overwrite errno. Saving it here and
            // restoring it afterwards lets the caller see the value the step itself left.
            const int saved = errno;
            after(step);
            errno = saved;
        }
        return result;
    }
};
