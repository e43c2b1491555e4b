// Runs a block of test code in a new process of the test binary, for the few
// tests that need process-wide state (the ffmpeg lookup cache) still empty
// however the tests are run. Failures inside the block fail the test.
#pragma once

#include <cstdlib>
#include <gtest/gtest.h>

#define QV_IN_FRESH_PROCESS(block)                                                                 \
    do {                                                                                           \
        GTEST_FLAG_SET(death_test_style, "threadsafe");                                            \
        EXPECT_EXIT(                                                                               \
            {                                                                                      \
                block;                                                                             \
                std::exit(::testing::Test::HasFailure() ? 1 : 0);                                  \
            },                                                                                     \
            ::testing::ExitedWithCode(0), "");                                                     \
    } while (false)
