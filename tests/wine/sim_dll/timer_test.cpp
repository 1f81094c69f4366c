// The multimedia timer: ticks, periods, and kills that wait for a running tick.
#include "sim_dll_api.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace simdll_test {
namespace {

// Counts ticks, notices overlapping ones, and can hold a tick until released.
struct TickProbe {
    // Auto-reset, so one SetEvent wakes one wait; WaitTicks re-reads the count after each wake
    // rather than trusting the signal.
    HANDLE ticked = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    // Manual-reset, so it stays set once any tick has begun: a zero wait can prove a tick
    // happened, and tests must ResetEvent it before they watch for silence.
    HANDLE entered = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE release = CreateEventA(nullptr, TRUE, TRUE, nullptr); // set: ticks do not wait
    std::atomic<int> ticks{0};
    std::atomic<int> inside{0};
    std::atomic<bool> overlapped{false};
    std::atomic<bool> afterKill{false}; // a tick started after timeKillEvent returned
    // Set by the test only after timeKillEvent has returned; the callback reads it on entry to
    // tell whether a tick began after the kill.
    std::atomic<bool> killed{false};
    // Read with exchange in the callback, so only the first tick that sees it calls timeKillEvent.
    std::atomic<bool> killFromTick{false};
    // Stays 0xFFFF until a tick stores the result of its own kill.
    std::atomic<UINT> killResult{0xFFFF};

    ~TickProbe()
    {
        CloseHandle(ticked);
        CloseHandle(entered);
        CloseHandle(release);
    }

    // The order matters: killed is read before inside is raised, so a late tick is caught; a
    // nonzero inside before the increment means another tick is still running; ticks is raised
    // only after inside drops, so a waiter that sees the count sees a tick that has fully left.
    static void CALLBACK Callback(UINT id, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR)
    {
        auto* self = reinterpret_cast<TickProbe*>(user);
        if (self->killed.load())
            self->afterKill.store(true);
        if (self->inside.fetch_add(1) != 0)
            self->overlapped.store(true);
        SetEvent(self->entered);
        // Bounded by WAIT_MS, so a held tick ends even if a failed test never sets release.
        WaitForSingleObject(self->release, WAIT_MS);
        if (self->killFromTick.exchange(false))
            self->killResult.store(Api().timeKillEvent(id));
        self->inside.fetch_sub(1);
        self->ticks.fetch_add(1);
        SetEvent(self->ticked);
    }

    // Waits on ticked until the count is reached, within WAIT_MS in all. If WAIT_MS were 1000 and
    // 400 ms had passed, the next wait is 600 ms. Unsigned subtraction of GetTickCount values
    // still gives the right span across wraparound.
    bool WaitTicks(int count)
    {
        const DWORD start = GetTickCount();
        while (ticks.load() < count) {
            const DWORD spent = GetTickCount() - start;
            if (spent >= WAIT_MS)
                return false;
            WaitForSingleObject(ticked, WAIT_MS - spent);
        }
        return true;
    }
};

// TIME_KILL_SYNCHRONOUS makes timeKillEvent wait for a running tick, which the kill tests below
// check.
constexpr UINT PERIODIC = TIME_PERIODIC | TIME_CALLBACK_FUNCTION | TIME_KILL_SYNCHRONOUS;

TEST(SimDllTimer, CapsAndPeriodLimits)
{
    const WinMM& mm = Api();
    TIMECAPS caps{};
    ASSERT_EQ(mm.timeGetDevCaps(&caps, sizeof(caps)), TIMERR_NOERROR);
    EXPECT_EQ(caps.wPeriodMin, 1u);
    EXPECT_EQ(caps.wPeriodMax, 1'000'000u);
    // A null pointer and a size one byte short are both refused.
    EXPECT_EQ(mm.timeGetDevCaps(nullptr, sizeof(caps)), TIMERR_NOCANDO);
    EXPECT_EQ(mm.timeGetDevCaps(&caps, sizeof(caps) - 1), TIMERR_NOCANDO);
    for (const UINT period : {1u, 50u, 1'000'000u}) {
        EXPECT_EQ(mm.timeBeginPeriod(period), TIMERR_NOERROR) << period;
        EXPECT_EQ(mm.timeEndPeriod(period), TIMERR_NOERROR) << period;
    }
    // 0 and one past wPeriodMax lie outside the range reported by the caps.
    for (const UINT period : {0u, 1'000'001u}) {
        EXPECT_EQ(mm.timeBeginPeriod(period), TIMERR_NOCANDO) << period;
        EXPECT_EQ(mm.timeEndPeriod(period), TIMERR_NOCANDO) << period;
    }
}

TEST(SimDllTimer, RefusedEventsGetNoId)
{
    const WinMM& mm = Api();
    TickProbe probe;
    const auto user = reinterpret_cast<DWORD_PTR>(&probe);
    EXPECT_EQ(mm.timeSetEvent(0, 1, &TickProbe::Callback, user, PERIODIC), 0u);
    EXPECT_EQ(mm.timeSetEvent(1'000'001, 1, &TickProbe::Callback, user, PERIODIC), 0u);
    // A null callback is refused like an out-of-range delay: the result is id 0.
    EXPECT_EQ(mm.timeSetEvent(10, 1, nullptr, user, PERIODIC), 0u);
    EXPECT_EQ(mm.timeKillEvent(0), MMSYSERR_INVALPARAM);
    // An id that was never handed out is refused the same way as 0.
    EXPECT_EQ(mm.timeKillEvent(0xDEAD), MMSYSERR_INVALPARAM);
}

TEST(SimDllTimer, TimeGetTimeCountsMilliseconds)
{
    const WinMM& mm = Api();
    const DWORD before = mm.timeGetTime();
    const DWORD tickBefore = GetTickCount();
    TickProbe probe;
    // Wait on a handle that never comes, for a known time.
    WaitForSingleObject(probe.entered, 50);
    const DWORD spent = mm.timeGetTime() - before;
    const DWORD kernelSpent = GetTickCount() - tickBefore;
    // Allows 20 ms either way: a measured 45 ms passes because 45 + 20 >= 50, and the count may
    // not run more than 20 ms ahead of GetTickCount.
    EXPECT_GE(spent + 20, 50u);
    EXPECT_LE(spent, kernelSpent + 20);
}

TEST(SimDllTimer, PeriodicTicksRepeatNeverOverlapAndStopWithTheKill)
{
    const WinMM& mm = Api();
    TickProbe probe;
    const UINT id = mm.timeSetEvent(2, 1, &TickProbe::Callback, reinterpret_cast<DWORD_PTR>(&probe), PERIODIC);
    ASSERT_NE(id, 0u);
    // Ticks longer than the period: the next waits for the last, never runs beside it.
    ResetEvent(probe.release);
    ASSERT_EQ(WaitForSingleObject(probe.entered, WAIT_MS), WAIT_OBJECT_0);
    // With a 2 ms period, several ticks come due while this one is held; any overlap would show in
    // overlapped.
    WaitForSingleObject(probe.ticked, 10); // several periods pass while the tick is held
    SetEvent(probe.release);
    ASSERT_TRUE(probe.WaitTicks(5));
    EXPECT_FALSE(probe.overlapped.load());

    ASSERT_EQ(mm.timeKillEvent(id), TIMERR_NOERROR);
    // Set only after the kill has returned, so any tick entering from now on sets afterKill.
    probe.killed.store(true);
    const int atKill = probe.ticks.load();
    EXPECT_EQ(WaitForSingleObject(probe.entered, 0), WAIT_OBJECT_0); // the event is manual; it was set
    ResetEvent(probe.entered);
    // QUIET_MS of silence on entered means no tick began after the kill.
    EXPECT_EQ(WaitForSingleObject(probe.entered, QUIET_MS), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_EQ(probe.ticks.load(), atKill);
    EXPECT_FALSE(probe.afterKill.load());
    EXPECT_EQ(mm.timeKillEvent(id), MMSYSERR_INVALPARAM) << "killed twice";
}

TEST(SimDllTimer, KillWaitsForTheRunningTick)
{
    const WinMM& mm = Api();
    TickProbe probe;
    // Reset before the event starts, so even the first tick is held.
    ResetEvent(probe.release);
    const UINT id = mm.timeSetEvent(1, 1, &TickProbe::Callback, reinterpret_cast<DWORD_PTR>(&probe), PERIODIC);
    ASSERT_NE(id, 0u);
    ASSERT_EQ(WaitForSingleObject(probe.entered, WAIT_MS), WAIT_OBJECT_0);

    HANDLE killReturned = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    std::atomic<int> insideAtReturn{-1};
    std::thread killer([&] {
        EXPECT_EQ(mm.timeKillEvent(id), TIMERR_NOERROR);
        insideAtReturn.store(probe.inside.load());
        probe.killed.store(true);
        SetEvent(killReturned);
    });
    // The killer thread must still be blocked in timeTimeKillEvent while the tick is held.
    EXPECT_EQ(WaitForSingleObject(killReturned, QUIET_MS), static_cast<DWORD>(WAIT_TIMEOUT))
        << "timeKillEvent returned while the tick ran";
    SetEvent(probe.release);
    killer.join();
    CloseHandle(killReturned);
    // inside was 0 when the kill returned, so the kill came back only after the tick had left the
    // callback.
    EXPECT_EQ(insideAtReturn.load(), 0);
    ResetEvent(probe.entered);
    EXPECT_EQ(WaitForSingleObject(probe.entered, QUIET_MS), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_FALSE(probe.afterKill.load());
}

TEST(SimDllTimer, KillFromInsideItsOwnTickReturnsAndEndsTheEvent)
{
    const WinMM& mm = Api();
    TickProbe probe;
    // The first tick kills its own event from inside the callback; a synchronous kill must not
    // wait for itself there.
    probe.killFromTick.store(true);
    const UINT id = mm.timeSetEvent(1, 1, &TickProbe::Callback, reinterpret_cast<DWORD_PTR>(&probe), PERIODIC);
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(probe.WaitTicks(1));
    EXPECT_EQ(probe.killResult.load(), static_cast<UINT>(TIMERR_NOERROR));
    const int ticks = probe.ticks.load();
    ResetEvent(probe.entered);
    EXPECT_EQ(WaitForSingleObject(probe.entered, QUIET_MS), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_EQ(probe.ticks.load(), ticks);
    EXPECT_EQ(mm.timeKillEvent(id), MMSYSERR_INVALPARAM);
}

TEST(SimDllTimer, OneShotTicksOnceAndItsIdEnds)
{
    const WinMM& mm = Api();
    TickProbe probe;
    // A one-shot event with no TIME_KILL_SYNCHRONOUS flag.
    const UINT id = mm.timeSetEvent(5, 1, &TickProbe::Callback, reinterpret_cast<DWORD_PTR>(&probe),
                                    TIME_ONESHOT | TIME_CALLBACK_FUNCTION);
    ASSERT_NE(id, 0u);
    ASSERT_TRUE(probe.WaitTicks(1));
    ResetEvent(probe.entered);
    EXPECT_EQ(WaitForSingleObject(probe.entered, QUIET_MS), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_EQ(probe.ticks.load(), 1);
    // Once a one-shot event has fired, its id is gone and a kill is refused.
    EXPECT_EQ(mm.timeKillEvent(id), MMSYSERR_INVALPARAM);
}

// Only callback functions are offered (the updater uses no other kind).
TEST(SimDllTimer, EventKindsAreRefused)
{
    const WinMM& mm = Api();
    // Passed as the callback pointer, as the event kinds expect; each kind must be refused with id
    // 0.
    HANDLE event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    for (const UINT kind : {TIME_CALLBACK_EVENT_SET, TIME_CALLBACK_EVENT_PULSE}) {
        SCOPED_TRACE(kind);
        EXPECT_EQ(mm.timeSetEvent(3, 1, reinterpret_cast<LPTIMECALLBACK>(event), 0,
                                  TIME_PERIODIC | kind | TIME_KILL_SYNCHRONOUS),
                  0u);
    }
    // A refused event must never signal the handle it was given.
    EXPECT_EQ(WaitForSingleObject(event, QUIET_MS), static_cast<DWORD>(WAIT_TIMEOUT)) << "set by a refused event";
    CloseHandle(event);
}

} // namespace
} // namespace simdll_test
