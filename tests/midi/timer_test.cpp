/*
 * Tests CDxMTimer's use of the multimedia timer functions through the fake platform. Construction
 * only reads the timer capabilities. Start raises the timer resolution to the reported minimum
 * period and creates a periodic event, and Stop kills that event and gives the resolution back.
 * Ticks are delivered by fake::FireTimer, which returns false once an id is no longer live. If a
 * callback is given, each tick calls it with the event id and the user value. With no callback,
 * the timer registers its own TimerCallback with itself as the user value, and each tick reaches
 * the virtual OnTimer.
 */
#include "fake_fixture.h"
#include "midi/dx_mtimer.h"

#include <vector>

namespace dravo::test {
namespace {

using MidiTimer = FakePlatform;

struct Tick {
    UINT id;
    DWORD_PTR user;
};
// Filled by RecordTick, which has no context other than its user value; tests that read it clear
// it first.
std::vector<Tick> g_ticks;

void CALLBACK RecordTick(UINT id, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR)
{
    g_ticks.push_back({id, user});
}

class CountingTimer final : public CDxMTimer {
public:
    // Stop runs in the derived destructor, while OnTimer still resolves to this override.
    ~CountingTimer() { Stop(); }
    void OnTimer() override { ++m_ticks; }
    int m_ticks = 0;
};

TEST_F(MidiTimer, ConstructionReadsTheCapabilitiesOnly)
{
    CDxMTimer timer;
    ASSERT_EQ(fake::Names(), (Names{"timeGetDevCaps"}));
    // The only call is timeGetDevCaps, and its size argument is that of TIMECAPS.
    EXPECT_EQ(fake::Calls()[0].args[1], sizeof(TIMECAPS));
}

TEST_F(MidiTimer, StartAsksForTheFinestResolutionAndAPeriodicEvent)
{
    // The fake reports a minimum period of 3. Start passes that 3 both to timeBeginPeriod and as
    // the resolution argument of timeSetEvent.
    fake::SetPeriodMin(3);
    CDxMTimer timer;
    const UINT id = timer.Start(50, &RecordTick, 0x1234);
    EXPECT_NE(id, 0u);
    ASSERT_EQ(fake::Names(), (Names{"timeGetDevCaps", "timeBeginPeriod", "timeSetEvent"}));
    const auto calls = fake::Calls();
    EXPECT_EQ(calls[1].args[0], 3u);
    const auto& set = calls[2].args;
    EXPECT_EQ(set[0], 50u);
    EXPECT_EQ(set[1], 3u);
    EXPECT_EQ(set[2], reinterpret_cast<std::uintptr_t>(&RecordTick));
    EXPECT_EQ(set[3], 0x1234u);
    EXPECT_NE(set[4] & TIME_PERIODIC, 0u);
    // Without it Windows may run a tick after timeKillEvent.
    EXPECT_NE(set[4] & TIME_KILL_SYNCHRONOUS, 0u);
}

TEST_F(MidiTimer, StartOnARunningTimerReplacesIt)
{
    fake::SetPeriodMin(2);
    CDxMTimer timer;
    const UINT first = timer.Start(50, &RecordTick, 1);
    const auto mark = fake::Names().size();
    const UINT second = timer.Start(20, &RecordTick, 2);
    EXPECT_NE(second, first);
    const auto names = fake::Names();
    // A restart first kills the old event and ends its period, then begins the period again and
    // creates a new event. The old id stops firing.
    ASSERT_EQ(Names(names.begin() + static_cast<std::ptrdiff_t>(mark), names.end()),
              (Names{"timeKillEvent", "timeEndPeriod", "timeBeginPeriod", "timeSetEvent"}));
    const auto calls = fake::Calls();
    EXPECT_EQ(calls[mark].args[0], first);
    EXPECT_EQ(calls[mark + 1].args[0], 2u);
    EXPECT_EQ(calls[mark + 2].args[0], 2u);
    EXPECT_FALSE(fake::FireTimer(first));
    EXPECT_TRUE(fake::FireTimer(second));
}

TEST_F(MidiTimer, StopKillsOnceAndGivesTheResolutionBack)
{
    CDxMTimer timer;
    const UINT id = timer.Start(50, &RecordTick, 0);
    const auto mark = fake::Names().size();
    EXPECT_EQ(timer.Stop(), 1);
    // The second Stop still returns 1 but makes no further call.
    EXPECT_EQ(timer.Stop(), 1);
    const auto names = fake::Names();
    ASSERT_EQ(Names(names.begin() + static_cast<std::ptrdiff_t>(mark), names.end()),
              (Names{"timeKillEvent", "timeEndPeriod"}));
    EXPECT_EQ(fake::Calls()[mark].args[0], id);
}

TEST_F(MidiTimer, RefusedEventLeavesTheTimerStopped)
{
    {
        CDxMTimer timer;
        // A timeSetEvent result of 0 is a refusal. Start then returns 0 and ends the period it
        // began straight away.
        fake::Script("timeSetEvent", 0);
        EXPECT_EQ(timer.Start(50, &RecordTick, 0), 0u);
        const auto mark = fake::Names().size();
        EXPECT_EQ(timer.Stop(), 1);
        EXPECT_EQ(fake::Names().size(), mark);
    }
    // The resolution asked for is given back at once, and only once.
    EXPECT_EQ(fake::Names(), (Names{"timeGetDevCaps", "timeBeginPeriod", "timeSetEvent", "timeEndPeriod"}));
}

// Every timeEndPeriod matches a timeBeginPeriod that succeeded: an unmatched
// one would take away a resolution another program of the machine asked for.
TEST_F(MidiTimer, EndsExactlyThePeriodsItBegan)
{
    struct Case {
        const char* name;
        bool start;
        bool refuseBegin;
        int restarts;
        Names afterStart; // what Stop and the destruction call
    };
    // With three starts, each restart has already ended the previous period, so teardown ends only
    // the last one. If timeBeginPeriod is refused with TIMERR_NOCANDO, Start still sets the event,
    // and teardown only kills it.
    const Case cases[] = {
        {"started", true, false, 0, {"timeKillEvent", "timeEndPeriod"}},
        {"never started", false, false, 0, {}},
        {"started three times", true, false, 2, {"timeKillEvent", "timeEndPeriod"}},
        {"resolution refused", true, true, 0, {"timeKillEvent"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake::Reset();
        std::size_t mark = 0;
        {
            CDxMTimer timer;
            if (c.refuseBegin)
                fake::Script("timeBeginPeriod", TIMERR_NOCANDO);
            if (c.start)
                for (int i = 0; i <= c.restarts; ++i)
                    timer.Start(50, &RecordTick, 0);
            // The mark is taken inside the block, so the names after it are exactly what the
            // destructor calls. A timer that was never started calls nothing.
            mark = fake::Names().size();
        }
        const auto names = fake::Names();
        EXPECT_EQ(Names(names.begin() + static_cast<std::ptrdiff_t>(mark), names.end()), c.afterStart);
        // Periods actually begun are the timeBeginPeriod calls less the one scripted to fail, and
        // each needs exactly one timeEndPeriod.
        const auto begun = fake::CallsNamed("timeBeginPeriod").size() - (c.refuseBegin ? 1 : 0);
        EXPECT_EQ(fake::Count("timeEndPeriod"), begun);
    }
}

TEST_F(MidiTimer, TicksCallTheCallbackWithTheUserValue)
{
    g_ticks.clear();
    CDxMTimer timer;
    const UINT id = timer.Start(50, &RecordTick, 0xBEEF);
    ASSERT_TRUE(fake::FireTimer(id));
    ASSERT_TRUE(fake::FireTimer(id));
    ASSERT_EQ(g_ticks.size(), 2u);
    EXPECT_EQ(g_ticks[0].user, 0xBEEFu);
    EXPECT_EQ(g_ticks[1].id, id);
    timer.Stop();
    // After Stop the id is no longer live, so firing it delivers nothing.
    EXPECT_FALSE(fake::FireTimer(id));
}

TEST_F(MidiTimer, WithoutCallbackTicksCallOnTimerWhateverTheUserValue)
{
    CountingTimer timer;
    const UINT id = timer.Start(50, nullptr, 0xBEEF);
    const auto set = fake::CallsNamed("timeSetEvent").at(0).args;
    // With no callback, the event is set with the class's own TimerCallback and the timer's base
    // address. The caller's 0xBEEF is not used.
    EXPECT_EQ(set[2], reinterpret_cast<std::uintptr_t>(&CDxMTimer::TimerCallback));
    EXPECT_EQ(set[3], Address(static_cast<CDxMTimer*>(&timer)));
    ASSERT_TRUE(fake::FireTimer(id));
    ASSERT_TRUE(fake::FireTimer(id));
    EXPECT_EQ(timer.m_ticks, 2);
}

TEST_F(MidiTimer, BaseOnTimerDoesNothingVisible)
{
    CDxMTimer timer;
    const UINT id = timer.Start(50, nullptr, 0);
    const auto calls = fake::Names(fake::Show::All).size();
    ASSERT_TRUE(fake::FireTimer(id));
    // Firing a tick through the base OnTimer records no platform call at all.
    EXPECT_EQ(fake::Names(fake::Show::All).size(), calls);
}

} // namespace
} // namespace dravo::test
