/*
 * Tests the winmm timer functions: device caps, counted timeBeginPeriod and timeEndPeriod calls,
 * the refusals of timeSetEvent, periodic and one-shot callbacks, kills from outside and inside a
 * tick, and timeGetTime. TickLog is the user value each event carries. Its Tick callback counts
 * calls, detects ticks running at once, and can kill its own event. Checks that nothing runs after
 * a kill wait on LetTicksDueWithin first.
 */
#include "platform/api/winapi.h"
#include "tests/support/wait_until.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using namespace std::chrono_literals;
using dravo::test::WaitUntil;

// All events share one timer thread and run in the order they fall due, so once a
// one-shot set `delay` from now has fired, every tick due before it has run too.
void LetTicksDueWithin(UINT delay)
{
    std::atomic<bool> fired{false};
    // The lambda captures nothing, so it converts to the plain callback pointer that timeSetEvent
    // takes; it reaches fired through the user value instead.
    auto mark = [](UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR) {
        reinterpret_cast<std::atomic<bool>*>(user)->store(true);
    };
    // A zero id means the one-shot was refused.
    const UINT id = timeSetEvent(delay, 1, mark, reinterpret_cast<DWORD_PTR>(&fired), TIME_ONESHOT);
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(WaitUntil([&] { return fired.load(); }));
}

struct TickLog {
    std::atomic<int> ticks{0};
    // Counts Tick calls running at this moment.
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
    std::atomic<UINT> lastId{0};
    std::chrono::milliseconds work{0};
    UINT killFromInsideAt = 0; // kill our own event on this tick; 0: never
    // Stays MMSYSERR_ERROR until the kill from inside stores its result, so a test can wait for it
    // to change.
    std::atomic<MMRESULT> killResult{MMSYSERR_ERROR};

    static void CALLBACK Tick(UINT id, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR)
    {
        auto& log = *reinterpret_cast<TickLog*>(user);
        // fetch_add returns the count before this call, so a nonzero value means another tick was
        // still running.
        if (log.inside.fetch_add(1) != 0)
            log.overlapped.store(true);
        log.lastId.store(id);
        if (log.work.count() > 0)
            std::this_thread::sleep_for(log.work); // a tick that outlasts its period
        // tick is the 1-based number of this call, so killFromInsideAt = 3 kills during the third
        // tick.
        const int tick = log.ticks.fetch_add(1) + 1;
        if (static_cast<UINT>(tick) == log.killFromInsideAt)
            log.killResult.store(timeKillEvent(id));
        log.inside.fetch_sub(1);
    }

    DWORD_PTR User() { return reinterpret_cast<DWORD_PTR>(this); }
};

TEST(Timer, CapsAndPeriods)
{
    TIMECAPS caps{};
    ASSERT_EQ(timeGetDevCaps(&caps, sizeof caps), TIMERR_NOERROR);
    EXPECT_EQ(caps.wPeriodMin, 1u);
    EXPECT_GE(caps.wPeriodMax, 1000u);
    // A size one byte short of TIMECAPS, or a null pointer, is refused.
    EXPECT_EQ(timeGetDevCaps(&caps, sizeof caps - 1), TIMERR_NOCANDO);
    EXPECT_EQ(timeGetDevCaps(nullptr, sizeof caps), TIMERR_NOCANDO);

    EXPECT_EQ(timeBeginPeriod(0), TIMERR_NOCANDO);
    EXPECT_EQ(timeEndPeriod(7), TIMERR_NOCANDO); // never asked for
    // Periods are counted: two begins of 7 need two ends before a third end fails.
    ASSERT_EQ(timeBeginPeriod(7), TIMERR_NOERROR);
    ASSERT_EQ(timeBeginPeriod(7), TIMERR_NOERROR);
    EXPECT_EQ(timeEndPeriod(7), TIMERR_NOERROR);
    EXPECT_EQ(timeEndPeriod(7), TIMERR_NOERROR);
    EXPECT_EQ(timeEndPeriod(7), TIMERR_NOCANDO); // one more than asked for, as a timer's destructor does
}

TEST(Timer, RefusedEventsGiveZero)
{
    TickLog log;
    // A null callback, a zero delay and TIME_CALLBACK_EVENT_SET are each refused with id 0, so no
    // tick ever runs.
    EXPECT_EQ(timeSetEvent(10, 1, nullptr, log.User(), TIME_PERIODIC), 0u);
    EXPECT_EQ(timeSetEvent(0, 1, TickLog::Tick, log.User(), TIME_PERIODIC), 0u);
    EXPECT_EQ(timeSetEvent(10, 1, TickLog::Tick, log.User(), TIME_PERIODIC | TIME_CALLBACK_EVENT_SET), 0u);
    EXPECT_EQ(timeKillEvent(0), MMSYSERR_INVALPARAM);
    EXPECT_EQ(log.ticks.load(), 0);
}

TEST(Timer, PeriodicEventCallsBackWithItsIdAndUserValueUntilKilled)
{
    TickLog log;
    const UINT id = timeSetEvent(2, 1, TickLog::Tick, log.User(), TIME_PERIODIC);
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(WaitUntil([&] { return log.ticks.load() >= 5; }));
    EXPECT_EQ(log.lastId.load(), id);
    ASSERT_EQ(timeKillEvent(id), MMSYSERR_NOERROR);
    const int atKill = log.ticks.load();
    LetTicksDueWithin(20); // ten periods
    // Any tick run after the kill would raise the count past atKill.
    EXPECT_EQ(log.ticks.load(), atKill);
    EXPECT_EQ(timeKillEvent(id), MMSYSERR_INVALPARAM);
}

TEST(Timer, TicksThatOutlastThePeriodNeverOverlap)
{
    TickLog log;
    // With 3 ms of work in a 1 ms period, every tick is overdue before it ends. overlapped is set
    // only if a second tick starts meanwhile.
    log.work = 3ms;
    const UINT id = timeSetEvent(1, 1, TickLog::Tick, log.User(), TIME_PERIODIC);
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(WaitUntil([&] { return log.ticks.load() >= 10; }));
    ASSERT_EQ(timeKillEvent(id), MMSYSERR_NOERROR);
    EXPECT_FALSE(log.overlapped.load());
}

TEST(Timer, NoTickRunsOnceKillHasReturned)
{
    for (int round = 0; round < 20; ++round) {
        TickLog log;
        log.work = 2ms; // long ticks, so the kill often lands inside one
        const UINT id = timeSetEvent(1, 1, TickLog::Tick, log.User(), TIME_PERIODIC);
        ASSERT_NE(id, 0u);
        // Waits until a tick has started or finished, so the kill often lands while one is
        // running.
        ASSERT_TRUE(WaitUntil([&] { return log.inside.load() > 0 || log.ticks.load() > 0; }));
        ASSERT_EQ(timeKillEvent(id), MMSYSERR_NOERROR);
        // A tick running when timeKillEvent was called has already finished by the time it
        // returns.
        EXPECT_EQ(log.inside.load(), 0) << "round " << round;
        const int atKill = log.ticks.load();
        LetTicksDueWithin(5);
        EXPECT_EQ(log.ticks.load(), atKill) << "round " << round;
    }
}

TEST(Timer, KillFromInsideItsOwnTickDoesNotDeadlock)
{
    TickLog log;
    log.killFromInsideAt = 3;
    const UINT id = timeSetEvent(1, 1, TickLog::Tick, log.User(), TIME_PERIODIC);
    ASSERT_NE(id, 0u);
    // killResult changes only when the kill made inside the third tick returns, so a kill that
    // never returned would fail this wait.
    ASSERT_TRUE(WaitUntil([&] { return log.killResult.load() != MMSYSERR_ERROR; }));
    EXPECT_EQ(log.killResult.load(), MMSYSERR_NOERROR);
    LetTicksDueWithin(10);
    // No fourth tick runs after the event killed itself.
    EXPECT_EQ(log.ticks.load(), 3);
    EXPECT_EQ(timeKillEvent(id), MMSYSERR_INVALPARAM);
}

TEST(Timer, OneShotFiresOnce)
{
    TickLog log;
    const UINT id = timeSetEvent(2, 1, TickLog::Tick, log.User(), TIME_ONESHOT);
    ASSERT_NE(id, 0u);
    // Waits for the tick to finish as well as start, so the count is final.
    ASSERT_TRUE(WaitUntil([&] { return log.ticks.load() == 1 && log.inside.load() == 0; }));
    LetTicksDueWithin(10);
    EXPECT_EQ(log.ticks.load(), 1);
    EXPECT_EQ(timeKillEvent(id), MMSYSERR_INVALPARAM); // already over
}

TEST(Timer, TwoEventsBothTick)
{
    TickLog first;
    TickLog second;
    const UINT a = timeSetEvent(2, 1, TickLog::Tick, first.User(), TIME_PERIODIC);
    const UINT b = timeSetEvent(3, 1, TickLog::Tick, second.User(), TIME_PERIODIC);
    ASSERT_NE(a, 0u);
    // The two events get distinct ids and keep ticking side by side.
    ASSERT_NE(b, a);
    ASSERT_TRUE(WaitUntil([&] { return first.ticks.load() >= 3 && second.ticks.load() >= 3; }));
    EXPECT_EQ(timeKillEvent(a), MMSYSERR_NOERROR);
    EXPECT_EQ(timeKillEvent(b), MMSYSERR_NOERROR);
}

TEST(Timer, TimeGetTimeCountsMilliseconds)
{
    const DWORD before = timeGetTime();
    std::this_thread::sleep_for(20ms);
    // The unsigned subtraction still gives the elapsed time if the millisecond count wraps. The
    // lower bound of 19 allows for whole-millisecond counting.
    const DWORD elapsed = timeGetTime() - before;
    EXPECT_GE(elapsed, 19u);
    EXPECT_LT(elapsed, 5000u);
}

} // namespace
