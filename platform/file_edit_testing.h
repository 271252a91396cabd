// A test's hand inside a commit: the steps at which a test may change the
// world (shut a file system down, re-point a name) to show what the commit
// then does. Null outside tests.
#pragma once

enum class CommitStep {
    // The new content has the original's name; the folder is not yet flushed.
    Renamed,
    // The copy of the former content is complete; the overwrite in place
    // starts next.
    Overwriting,
};

extern void (*commitStepHook)(CommitStep step);

// Called by the commit at each step; calls the hook when a test set one.
void NotifyCommitStep(CommitStep step);
