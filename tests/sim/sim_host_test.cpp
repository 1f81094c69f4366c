/*
 * Tests in this file drive a CSimUnit through a CSimHost that runs on a virtual clock. SendSysEx
 * hands a message to the unit and moves the clock on by its line time. WaitForEvent moves the
 * clock forward until the shared done event is set or the timeout runs out, and Pause moves it on
 * regardless. With the default options the unit's answers are handled on timer ticks, which here
 * fall at 50, 100 and 150 ms. The host's State() carries the done event, reply status and busy
 * flag, and Window() keeps what the window was asked to show.
 */
#include "sim/sim_host.h"
#include "tests/sim/sim_test_support.h"

#include <gtest/gtest.h>

namespace dravo::sim::test {
namespace {

// Returns the host's result for the send: 0 when the message went out, -1 when the host refuses
// it.
int Send(CSimHost& host, const Bytes& message)
{
    return host.SendSysEx(message.data(), static_cast<std::uint32_t>(message.size()));
}

TEST(SimHost, WaitRunsIntoItsTimeOutInVirtualTime)
{
    UnitConfig config;
    config.silentAfter = 1;
    // With silentAfter 1 and the first mode query dropped, the unit never answers, so the wait can
    // only end at its timeout.
    config.faults.push_back({MessageKind::ModeQuery, 1, 1, FaultAction::Drop, 0, 0, {}});
    CSimUnit unit(config);
    CSimHost host(unit);
    Send(host, UnitCommandMessage(MODEL, 0x01));
    EXPECT_FALSE(host.WaitForEvent(host.State().m_doneEvent, 30000));
    EXPECT_EQ(host.Now(), 30000u);
    // A second wait of 1 ms adds exactly 1 ms, so the clock stops at each timeout rather than
    // running ahead.
    EXPECT_FALSE(host.WaitForEvent(host.State().m_doneEvent, 1));
    EXPECT_EQ(host.Now(), 30001u);
}

TEST(SimHost, AnswerIsHandledOnTheNextTimerTick)
{
    UnitConfig config;
    config.timing.replyDelayMs = 120;
    CSimUnit unit(config);
    CSimHost host(unit);
    Send(host, UnitCommandMessage(MODEL, 0x01));
    EXPECT_TRUE(host.WaitForEvent(host.State().m_doneEvent, 1000));
    // The reply, delayed by 120 ms, misses the tick at 100 and is handled on the one at 150;
    // status 0 is the unit's OK.
    EXPECT_EQ(host.Now(), 150u);
    EXPECT_EQ(host.State().m_replyStatus.load(), 0);
}

TEST(SimHost, SendTakesTheLineTime)
{
    UnitConfig config;
    config.timing.bytesPerSecond = 100; // 10 ms a byte
    CSimUnit unit(config);
    CSimHost host(unit);
    ASSERT_EQ(Send(host, UnitCommandMessage(MODEL, 0x01)), 0);
    // The 6-byte command at 10 ms a byte keeps the send busy until 60.
    EXPECT_EQ(host.Now(), 60u);
    // 7 bytes back: due at 130, handled on the tick at 150.
    EXPECT_TRUE(host.WaitForEvent(host.State().m_doneEvent, 1000));
    EXPECT_EQ(host.Now(), 150u);
}

TEST(SimHost, AnswerDuringAPauseLeavesTheSignalSet)
{
    CSimUnit unit;
    CSimHost host(unit);
    Send(host, UnitCommandMessage(MODEL, 0x01));
    host.Pause(100);
    EXPECT_EQ(host.Now(), 100u);
    EXPECT_TRUE(host.WaitForEvent(host.State().m_doneEvent, 1000));
    // The answer arrived during the pause and set the event, so this wait returns at once and
    // takes no clock.
    EXPECT_EQ(host.Now(), 100u);
}

TEST(SimHost, WithoutTimerTheAnswerIsHandledWhenDue)
{
    UnitConfig config;
    config.timing.replyDelayMs = 7;
    CSimUnit unit(config);
    // With these options there is no timer tick, so the answer is handled at its due time of 7 ms.
    CSimHost host(unit, HostOptions{0, true});
    Send(host, UnitCommandMessage(MODEL, 0x01));
    EXPECT_TRUE(host.WaitForEvent(host.State().m_doneEvent, 1000));
    EXPECT_EQ(host.Now(), 7u);
}

TEST(SimHost, HandlerAnswersTheUnitsRequests)
{
    UnitConfig config;
    config.injections.push_back({0, IdentityRequestMessage()});
    config.injections.push_back({0, UnitCommandMessage(MODEL, 0x04)});
    CSimUnit unit(config);
    CSimHost host(unit);
    host.Pause(50);
    EXPECT_EQ(unit.Record().identityReplies, Bytes{0x00});
    EXPECT_EQ(unit.Record().acks, Bytes{0x00});
    // Answers go out inside the tick and take no clock.
    EXPECT_EQ(host.Now(), 50u);
}

TEST(SimHost, ClosingTheWindowAbortsTheWaitAndClosesThePorts)
{
    CSimUnit unit;
    CSimHost host(unit);
    host.PrepareExecute();
    EXPECT_TRUE(host.State().m_busy.load());
    host.CloseWindowAfter(MessageKind::ModeQuery, 2);
    EXPECT_EQ(Send(host, UnitCommandMessage(MODEL, 0x01)), 0);
    EXPECT_TRUE(host.WaitForEvent(host.State().m_doneEvent, 1000));
    EXPECT_EQ(Send(host, UnitCommandMessage(MODEL, 0x01)), 0);
    EXPECT_TRUE(host.WaitForEvent(host.State().m_doneEvent, 1000));
    // Closing the window after the second mode query ends this wait with status 255, still within
    // the first 50 ms; from then on sends return -1 and are counted as refused, so the unit sees
    // only two queries.
    EXPECT_EQ(host.State().m_replyStatus.load(), 255);
    EXPECT_EQ(host.Now(), 50u);
    EXPECT_EQ(Send(host, UnitCommandMessage(MODEL, 0x01)), -1);
    EXPECT_EQ(host.RefusedSends(), 1u);
    EXPECT_EQ(unit.Record().Count(MessageKind::ModeQuery), 2u);
    // The unit's answer to the second query never reaches the closed input port.
    host.Pause(1000);
    EXPECT_EQ(host.State().m_replyStatus.load(), 255);
}

TEST(SimHost, RecordsTheWindowOperations)
{
    CSimUnit unit;
    CSimHost host(unit);
    host.PrepareExecute();
    host.ShowStep("1/9");
    host.ShowStatus("a");
    host.ShowStatus("b");
    host.SetProgressRange(0, 3231744);
    host.SetProgress(4096);
    host.ShowError(107);
    host.ReturnToIdle();
    host.EnableExecute(false);
    const WindowRecord& w = host.Window();
    // Every ShowStatus call is kept in order and status holds the last one, while events lists
    // step, error, idle and execute-off but not status or progress calls.
    EXPECT_EQ(w.statuses, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(w.status, "b");
    EXPECT_EQ(w.rangeHigh, 3231744);
    EXPECT_EQ(w.position, 4096);
    EXPECT_EQ(w.events, (std::vector<std::string>{"step 1/9", "error 107", "idle", "execute off"}));
    EXPECT_FALSE(w.executeEnabled);
    // The busy flag set by PrepareExecute is clear again by the end.
    EXPECT_FALSE(host.State().m_busy.load());
}

} // namespace
} // namespace dravo::sim::test
