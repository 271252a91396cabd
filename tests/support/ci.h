// A case that needs what a developer's machine may lack (the right to
// mount a file system) is skipped there, and fails in CI (CI=true), which
// gives every case what it needs: a skip in CI would hide a case that no
// longer runs anywhere.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

namespace ci {

inline bool Running()
{
    const char* value = std::getenv("CI");
    return value != nullptr && std::strcmp(value, "true") == 0;
}

} // namespace ci

// Skips the case with the reason, or fails it in CI.
#define SKIP_OUTSIDE_CI(reason)                                   \
    do {                                                          \
        if (ci::Running()) {                                      \
            FAIL() << (reason) << ", which CI must allow";        \
        }                                                         \
        GTEST_SKIP() << (reason);                                 \
    } while (false)
