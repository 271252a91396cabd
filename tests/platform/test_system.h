// The system an edit runs on, with a test's hand in it: every step is
// counted and named as it is taken, one chosen step can be made to fail
// (with errno set, as the system would), and a test can act after any step
// (shut a file system down, re-point a name).
#pragma once

#include "platform/file_system.h"

#include <cerrno>
#include <functional>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

class TestSystem : public file_system::System {
public:
    // The step to fail, counting every step from 1; 0 fails none.
    int failAt = 0;
    // Steps that fail each time they are taken, as on a system that never
    // allows them.
    std::set<std::string> refused;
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
    using NameLock = file_system::NameLock;
    using Folder = file_system::Folder;
    using Original = file_system::Original;
    using Identity = file_system::Identity;
    using Facts = file_system::Facts;
    using FileState = file_system::FileState;
    using Stamp = file_system::Stamp;
    using OpenResult = file_system::OpenResult;
    using LockResult = file_system::LockResult;
    using LocateResult = file_system::LocateResult;
    using RenameResult = file_system::RenameResult;
    using MakeResult = file_system::MakeResult;
    using SyncResult = file_system::SyncResult;

    // Every step of the list: counted and named, failed when its turn is
    // failAt, else passed on to the system (the name lock to its stand-in
    // when nameLocked).
#define SYSTEM_STEP(Result, Name, Parameters, Arguments, Failed)                                                       \
    Result Name Parameters const override                                                                              \
    {                                                                                                                  \
        return Step(#Name, [&] { return Inner().Name Arguments; }, [] { return Failed; });                             \
    }
#include "platform/system_steps.def"

    // The names of the steps, in the list's order.
    static const std::vector<std::string>& StepNames()
    {
        static const std::vector<std::string> names = {
#define SYSTEM_STEP(Result, Name, Parameters, Arguments, Failed) #Name,
#include "platform/system_steps.def"
        };
        return names;
    }

private:
    // The system's steps, but for a name lock that is always granted.
    class NameLocked : public file_system::System {
    public:
        LockResult LockName(const char*, unsigned, NameLock&) const override { return LockResult::Locked; }
    };

    const file_system::System& Inner() const
    {
        static const NameLocked locked;
        return nameLocked ? locked : file_system::NativeSystem();
    }

    template <typename Call, typename Failed>
    auto Step(const char* name, Call call, Failed failed) const -> decltype(call())
    {
        taken.emplace_back(name);
        if (static_cast<int>(taken.size()) == failAt || refused.count(name) != 0) {
            errno = failWith;
            return failed();
        }
        if constexpr (std::is_void_v<decltype(call())>) {
            call();
            Done(name);
        } else {
            const auto result = call();
            Done(name);
            return result;
        }
    }
    void Done(const char* name) const
    {
        if (after) {
            const int saved = errno;
            after(name);
            errno = saved;
        }
    }
};
