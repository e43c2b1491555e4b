// Waiting on a stop request: a stop from another thread wakes the wait at
// once; without one the wait lasts its whole duration.
#include "common/stop.h"

#include <gtest/gtest.h>
#include <thread>

namespace qiravox {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TEST(WaitUnlessStopped, AStopFromAnotherThreadEndsTheWaitAtOnce) {
    std::stop_source stop;
    std::jthread stopper([&] {
        std::this_thread::sleep_for(50ms);
        stop.request_stop();
    });
    const auto start = Clock::now();
    EXPECT_TRUE(wait_unless_stopped(stop.get_token(), 60s));
    EXPECT_LT(Clock::now() - start, 10s);
}

TEST(WaitUnlessStopped, WithoutAStopTheWholeDurationPasses) {
    std::stop_source stop;
    const auto start = Clock::now();
    EXPECT_FALSE(wait_unless_stopped(stop.get_token(), 30ms));
    EXPECT_GE(Clock::now() - start, 30ms);
    EXPECT_FALSE(wait_unless_stopped(std::stop_token{}, 1ms)); // a token no one can stop
}

TEST(WaitUnlessStopped, AnEarlierStopNeedsNoWaitAndThrowsWhereAsked) {
    std::stop_source stop;
    EXPECT_NO_THROW(throw_if_stopped(stop.get_token()));
    stop.request_stop();
    EXPECT_TRUE(wait_unless_stopped(stop.get_token(), 60s));
    EXPECT_THROW(throw_if_stopped(stop.get_token()), JobStopped);
}

} // namespace
} // namespace qiravox
