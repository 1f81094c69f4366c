// The output port with a driver whose midiOutLongMsg returns only once the
// data is out, as the USB-MIDI class driver's does: a unit that stops taking
// data must hold neither the sender beyond its limit nor the close.
#include "fake_fixture.h"
#include "midi/dx_mout.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace dravo::test {
namespace {

class MidiOutBlockingSend : public FakePlatform {
protected:
    MidiOutBlockingSend() { fake::SetCompletion(fake::Completion::Blocking); }

    static std::vector<std::uint8_t> WriteMessage()
    {
        std::vector<std::uint8_t> message(4700, 0x11);
        message.front() = 0xF0;
        message.back() = 0xF7;
        return message;
    }

    // Position of the first call named `name` in the log, or the log's length.
    static std::ptrdiff_t First(const char* name)
    {
        const auto names = fake::Names();
        return std::find(names.begin(), names.end(), name) - names.begin();
    }
};

TEST_F(MidiOutBlockingSend, SendThatReturnsWhenTheDataIsOutIsSent)
{
    CDxMOut out;
    ASSERT_EQ(out.Open(0), 1);
    std::thread device([] {
        ASSERT_TRUE(WaitUntil([] { return fake::BlockedSends() == 1; }));
        fake::ReleaseBlockedSends();
    });
    EXPECT_EQ(out.SendCopy(WriteMessage()), 1);
    device.join();
    EXPECT_EQ(fake::Names(),
              (Names{"midiOutOpen", "midiOutPrepareHeader", "midiOutLongMsg", "midiOutUnprepareHeader"}));
    EXPECT_EQ(fake::Now(), 0u) << "a call that returned in time costs no clock";
}

// A stalled unit: the send gives up when its limit runs out (2504 ms for a
// write message), and the reset makes the driver return from the call.
TEST_F(MidiOutBlockingSend, StalledSendEndsAtItsLimitAndTheResetEndsTheCall)
{
    CDxMOut out;
    ASSERT_EQ(out.Open(0), 1);
    const auto message = WriteMessage();
    EXPECT_EQ(out.SendCopy(message), 0);
    EXPECT_EQ(fake::Now(), SendTimeLimitMs(message.size()));
    EXPECT_EQ(fake::Count("midiOutReset"), 1u);
    EXPECT_EQ(fake::Count("midiOutUnprepareHeader"), 1u);
    EXPECT_EQ(fake::BlockedSends(), 0u);
    // The port is usable again: the next message goes out.
    fake::SetCompletion(fake::Completion::Immediate);
    EXPECT_EQ(out.SendCopy(message), 1);
}

// A driver that stays in the call even after the reset: the send gives up,
// the port takes no more messages, the close returns within its bound without
// closing a device inside a call, and the device is closed once the call
// returns, also after the port itself is gone.
TEST_F(MidiOutBlockingSend, CallThatOutlastsTheResetHoldsNeitherTheCloseNorThePort)
{
    fake::SetBlockingIgnoresReset(true);
    const auto message = WriteMessage();
    std::uintptr_t handle = 0;
    {
        CDxMOut out;
        ASSERT_EQ(out.Open(0), 1);
        handle = fake::Opened().at(0);
        EXPECT_EQ(out.SendCopy(message), 0);
        EXPECT_EQ(fake::Now(), SendTimeLimitMs(message.size()) + RESET_WAIT_MS);
        EXPECT_EQ(fake::Count("midiOutUnprepareHeader"), 0u) << "the driver still holds the header";

        const auto calls = fake::Names().size();
        EXPECT_EQ(out.SendCopy(message), 0);
        EXPECT_EQ(fake::Names().size(), calls) << "a wedged device is not sent to";

        const std::uint32_t closeStart = fake::Now();
        EXPECT_EQ(out.Close(), 1);
        EXPECT_EQ(fake::Now() - closeStart, CLOSE_CALL_WAIT_MS);
        EXPECT_EQ(fake::Count("midiOutClose"), 0u);
        EXPECT_EQ(fake::BlockedSends(), 1u);
    }
    fake::ReleaseBlockedSends();
    ASSERT_TRUE(WaitUntil([] { return fake::Count("midiOutClose") == 1; }));
    EXPECT_EQ(fake::CallsNamed("midiOutClose").at(0).args.at(0), handle);
    EXPECT_GT(First("midiOutClose"), First("midiOutReset"));
}

// The window closes while the worker is inside a send: the close resets the
// device, the call returns, and only then is the device closed; the worker's
// send ends (whether it counts as sent does not matter: the close told the
// worker to stop).
TEST_F(MidiOutBlockingSend, CloseDuringASendResetsAndClosesAfterTheCallReturns)
{
    CDxMOut out;
    ASSERT_EQ(out.Open(0), 1);
    std::atomic<int> sent{-1};
    std::thread worker([&] { sent.store(out.SendCopy(WriteMessage())); });
    ASSERT_TRUE(WaitUntil([] { return fake::BlockedSends() == 1; }));
    EXPECT_EQ(out.Close(), 1);
    EXPECT_EQ(fake::BlockedSends(), 0u);
    worker.join();
    EXPECT_NE(sent.load(), -1);
    ASSERT_EQ(fake::Count("midiOutClose"), 1u);
    EXPECT_LT(First("midiOutReset"), First("midiOutClose"));
    EXPECT_EQ(fake::CallsNamed("midiOutClose").at(0).args.at(0), fake::Opened().at(0));
}

} // namespace
} // namespace dravo::test
