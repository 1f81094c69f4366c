// The wait seam's parts: the auto-reset event every wait of an update takes, and
// the real-time source that waits on it.
#include "timing/auto_reset_event.h"
#include "timing/time_source.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace dravo {
namespace {

// WaitFor(0) looks at the event without blocking, so these checks need no second thread.
TEST(AutoResetEvent, SetWithNoWaiterStaysSetForOneWait)
{
    CAutoResetEvent event;
    event.Set();
    EXPECT_TRUE(event.WaitFor(0));
    EXPECT_FALSE(event.WaitFor(0)) << "taking the signal clears it";

    event.Set();
    event.Set(); // not a counter: two raises still release one wait
    EXPECT_TRUE(event.TryWait());
    EXPECT_FALSE(event.TryWait());
}

TEST(AutoResetEvent, ResetClears)
{
    CAutoResetEvent event;
    event.Set();
    event.Reset();
    EXPECT_FALSE(event.TryWait());
    EXPECT_FALSE(event.WaitFor(1));
}

TEST(AutoResetEvent, WaitForTimesOut)
{
    CAutoResetEvent event;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(event.WaitFor(20));
    // Only the lower bound is checked, since scheduling can stretch the wait.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(20));
}

// Spins until `done` holds or the bound passes; true when it held.
template <typename Pred>
bool Within(std::chrono::milliseconds bound, Pred done)
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::yield();
    }
    return true;
}

TEST(AutoResetEvent, OneSetReleasesOneBlockedWait)
{
    CAutoResetEvent event;
    std::atomic<int> started{0};
    std::atomic<int> released{0};
    auto waiter = [&] {
        // Counted before WaitFor is entered, so a thread may not block yet when Set comes; the
        // signal then stays set and the first wait to start takes it, still one release.
        started.fetch_add(1);
        // A 10 s bound, so a missing Set ends the thread instead of hanging its join.
        if (event.WaitFor(10000))
            released.fetch_add(1);
    };
    std::thread first(waiter);
    std::thread second(waiter);
    ASSERT_TRUE(Within(std::chrono::seconds(5), [&] { return started.load() == 2; }));

    event.Set();
    EXPECT_TRUE(Within(std::chrono::seconds(5), [&] { return released.load() >= 1; }));
    EXPECT_FALSE(event.TryWait()) << "the released wait took the signal";
    EXPECT_EQ(released.load(), 1);

    event.Set();
    EXPECT_TRUE(Within(std::chrono::seconds(5), [&] { return released.load() == 2; }));
    first.join();
    second.join();
    EXPECT_EQ(released.load(), 2);
}

TEST(SystemTimeSource, WaitsOnTheEvent)
{
    CAutoResetEvent event;
    ITimeSource& time = SystemTimeSource();
    event.Set();
    EXPECT_TRUE(time.WaitForEvent(event, 0));
    // The first wait took the signal, so this one runs out its 5 ms and returns false.
    EXPECT_FALSE(time.WaitForEvent(event, 5));
}

} // namespace
} // namespace dravo
