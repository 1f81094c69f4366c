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
std::vector<Tick> g_ticks;

void CALLBACK RecordTick(UINT id, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR)
{
    g_ticks.push_back({id, user});
}

class CountingTimer final : public CDxMTimer {
public:
    ~CountingTimer() { Stop(); }
    void OnTimer() override { ++m_ticks; }
    int m_ticks = 0;
};

TEST_F(MidiTimer, ConstructionReadsTheCapabilitiesOnly)
{
    CDxMTimer timer;
    ASSERT_EQ(fake::Names(), (Names{"timeGetDevCaps"}));
    EXPECT_EQ(fake::Calls()[0].args[1], sizeof(TIMECAPS));
}

TEST_F(MidiTimer, StartAsksForTheFinestResolutionAndAPeriodicEvent)
{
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
        fake::Script("timeSetEvent", 0);
        EXPECT_EQ(timer.Start(50, &RecordTick, 0), 0u);
        const auto mark = fake::Names().size();
        EXPECT_EQ(timer.Stop(), 1);
        EXPECT_EQ(fake::Names().size(), mark);
    }
    // The resolution asked for is given back by the destruction's extra call.
    EXPECT_EQ(fake::Names(),
        (Names{"timeGetDevCaps", "timeBeginPeriod", "timeSetEvent", "timeEndPeriod"}));
}

TEST_F(MidiTimer, DestructionStopsAndEndsThePeriodOnceMore)
{
    struct Case {
        bool start;
        Names afterStart;
    };
    const Case cases[] = {
        {true, {"timeKillEvent", "timeEndPeriod", "timeEndPeriod"}},
        {false, {"timeEndPeriod"}},
    };
    for (const Case& c : cases) {
        fake::Reset();
        std::size_t mark = 0;
        {
            CDxMTimer timer;
            if (c.start)
                timer.Start(50, &RecordTick, 0);
            mark = fake::Names().size();
        }
        const auto names = fake::Names();
        EXPECT_EQ(Names(names.begin() + static_cast<std::ptrdiff_t>(mark), names.end()), c.afterStart)
            << (c.start ? "started" : "never started");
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
    EXPECT_FALSE(fake::FireTimer(id));
}

TEST_F(MidiTimer, WithoutCallbackTicksCallOnTimerWhateverTheUserValue)
{
    CountingTimer timer;
    const UINT id = timer.Start(50, nullptr, 0xBEEF);
    const auto set = fake::CallsNamed("timeSetEvent").at(0).args;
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
    EXPECT_EQ(fake::Names(fake::Show::All).size(), calls);
}

} // namespace
} // namespace dravo::test
