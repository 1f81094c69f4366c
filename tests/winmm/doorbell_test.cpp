// The wake-up between a real-time thread (or a signal handler) and a waiting one.
#include "platform/winmm/emulation/doorbell.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace dravo::winmm {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::chrono::milliseconds TimeWait(Doorbell& bell, std::chrono::milliseconds timeout)
{
    const auto start = Clock::now();
    bell.Wait(timeout);
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
}

TEST(Doorbell, UnrungWaitLastsItsTimeout)
{
    Doorbell bell;
    const auto spent = TimeWait(bell, 50ms);
    EXPECT_GE(spent, 45ms);
    EXPECT_LT(spent, 2s);
}

// Rings made before the wait are not lost, and one wait takes them all: the next
// wait sleeps again.
TEST(Doorbell, OneWaitTakesEveryRingSoFar)
{
    Doorbell bell;
    bell.Ring();
    bell.Ring();
    bell.Ring();
    EXPECT_LT(TimeWait(bell, 5s), 1s);
    EXPECT_GE(TimeWait(bell, 50ms), 45ms);
}

TEST(Doorbell, RingFromAnotherThreadEndsTheWait)
{
    Doorbell bell;
    std::thread ringer([&bell] {
        std::this_thread::sleep_for(20ms);
        bell.Ring();
    });
    const auto spent = TimeWait(bell, 10s);
    ringer.join();
    EXPECT_LT(spent, 5s);
}

} // namespace
} // namespace dravo::winmm
