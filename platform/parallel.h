// Running a few independent jobs on the machine's cores: the threads are the
// system's own (pthreads, or Windows threads), started for one call and
// joined before it returns, so that nothing outlives the call.
#pragma once

// How many jobs may usefully run at once: the processors this process may
// run on, at least 1.
int ProcessorCount();

// Runs job(context, i) for every i in [0, count), the caller's thread taking
// job 0 and a thread of its own each of the others, and returns when all are
// done. A thread that cannot be started has its job run by the caller, so
// every job runs whatever the system allows; jobs must not throw.
void RunInParallel(int count, void (*job)(void* context, int index), void* context);
