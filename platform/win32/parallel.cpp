/*
 * Counts the processors open to this process, and runs a job once per index, index 0 on the
 * calling thread and the others on threads of their own, returning once all have finished.
 */
#include "platform/parallel.h"

#include <windows.h>

#include <vector>

int ProcessorCount()
{
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0) {
        int count = 0;
        // Each round clears the lowest set bit: 1011 becomes 1010, 1000, then 0, which counts 3.
        for (; process != 0; process &= process - 1) {
            ++count;
        }
        return count;
    }
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwNumberOfProcessors > 0 ? static_cast<int>(info.dwNumberOfProcessors) : 1;
}

namespace {

struct Task {
    void (*job)(void*, int);
    void* context;
    int index;
};

DWORD WINAPI RunTask(LPVOID task)
{
    const Task& t = *static_cast<const Task*>(task);
    t.job(t.context, t.index);
    return 0;
}

} // namespace

void RunInParallel(int count, void (*job)(void* context, int index), void* context)
{
    // Filled before any thread starts and not resized after, since the threads hold pointers into
    // it.
    std::vector<Task> tasks;
    tasks.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        tasks.push_back(Task{job, context, i});
    }
    std::vector<HANDLE> threads(static_cast<std::size_t>(count), nullptr);
    for (int i = 1; i < count; ++i) {
        threads[static_cast<std::size_t>(i)] =
            CreateThread(nullptr, 0, RunTask, &tasks[static_cast<std::size_t>(i)], 0, nullptr);
    }
    for (int i = 0; i < count; ++i) {
        // An index whose thread could not be created runs here instead, so none is lost.
        if (i == 0 || threads[static_cast<std::size_t>(i)] == nullptr) {
            job(context, i);
        }
    }
    for (int i = 1; i < count; ++i) {
        if (threads[static_cast<std::size_t>(i)] != nullptr) {
            // The threads read `tasks`, which dies on return.
            WaitForSingleObject(threads[static_cast<std::size_t>(i)], INFINITE);
            CloseHandle(threads[static_cast<std::size_t>(i)]);
        }
    }
}
