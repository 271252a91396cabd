/*
 * Calls a job once for each index below a count, spread over POSIX threads, and returns only when
 * all calls have ended; also tells how many processors the process may use.
 */
#include "platform/parallel.h"

#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <vector>

int ProcessorCount()
{
    cpu_set_t allowed;
    // The affinity mask comes first because it can be narrower than the machine: pinned to 2 of 8
    // processors, the process gets 2.
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
        const int count = CPU_COUNT(&allowed);
        if (count > 0) {
            return count;
        }
    }
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<int>(online) : 1;
}

namespace {

struct Task {
    void (*job)(void*, int);
    void* context;
    int index;
};

void* RunTask(void* task)
{
    const Task& t = *static_cast<const Task*>(task);
    t.job(t.context, t.index);
    return nullptr;
}

} // namespace

void RunInParallel(int count, void (*job)(void* context, int index), void* context)
{
    // Threads hold pointers into this vector, so it is filled before the first one starts and
    // outlives the joins.
    std::vector<Task> tasks;
    tasks.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        tasks.push_back(Task{job, context, i});
    }
    std::vector<pthread_t> threads(static_cast<std::size_t>(count));
    std::vector<bool> started(static_cast<std::size_t>(count), false);
    for (int i = 1; i < count; ++i) {
        started[static_cast<std::size_t>(i)] =
            pthread_create(&threads[static_cast<std::size_t>(i)], nullptr, RunTask, &tasks[static_cast<std::size_t>(i)]) == 0;
    }
    // Index 0, and any index whose thread could not be created, runs here after the others have
    // started.
    for (int i = 0; i < count; ++i) {
        if (i == 0 || !started[static_cast<std::size_t>(i)]) {
            job(context, i);
        }
    }
    for (int i = 1; i < count; ++i) {
        if (started[static_cast<std::size_t>(i)]) {
            pthread_join(threads[static_cast<std::size_t>(i)], nullptr);
        }
    }
}
