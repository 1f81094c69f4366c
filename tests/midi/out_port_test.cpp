#include "fake_fixture.h"
#include "midi/device_name.h"
#include "midi/dx_mout.h"

#include <array>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace dravo::test {
namespace {

using MidiOutPort = FakePlatform;

// A header as SendSysEx builds it: the whole message, dwFlags 0.
struct Message {
    explicit Message(std::size_t length)
        : bytes(length, 0x00)
    {
        bytes.front() = 0xF0;
        bytes.back() = 0xF7;
        header.lpData = reinterpret_cast<LPSTR>(bytes.data());
        header.dwBufferLength = static_cast<DWORD>(bytes.size());
    }
    std::vector<std::uint8_t> bytes;
    MIDIHDR header{};
};

TEST_F(MidiOutPort, OpenWithTheHeldIndexMakesNoPlatformCall)
{
    CDxMOut out;
    ASSERT_EQ(out.Open(3), 1);
    EXPECT_EQ(out.Open(3), 1);
    EXPECT_EQ(fake::Names(), (Names{"midiOutOpen"}));
}

TEST_F(MidiOutPort, OpenWithAnotherIndexClosesTheFirstDeviceBeforeOpening)
{
    CDxMOut out;
    ASSERT_EQ(out.Open(3), 1);
    ASSERT_EQ(out.Open(4), 1);
    ASSERT_EQ(fake::Names(), (Names{"midiOutOpen", "midiOutClose", "midiOutOpen"}));
    const auto opens = fake::CallsNamed("midiOutOpen");
    EXPECT_EQ(opens.at(0).args[1], 3u);
    EXPECT_EQ(fake::CallsNamed("midiOutClose").at(0).args[0], fake::Opened().at(0));
    EXPECT_EQ(opens.at(1).args[1], 4u);
}

// The device is asked for its done notification, which ends each send's wait.
TEST_F(MidiOutPort, OpenAsksForTheDoneCallbackAndMinusOneForTheMapper)
{
    struct Case {
        std::int32_t index;
        std::uintptr_t deviceId;
    };
    for (const Case c : {Case{0, 0}, Case{7, 7}, Case{-1, MIDI_MAPPER}}) {
        fake::Reset();
        CDxMOut out;
        ASSERT_EQ(out.Open(c.index), 1);
        const auto opens = fake::CallsNamed("midiOutOpen");
        ASSERT_EQ(opens.size(), 1u);
        EXPECT_NE(opens[0].args[0], 0u);
        EXPECT_EQ(opens[0].args[1], c.deviceId) << c.index;
        EXPECT_NE(opens[0].args[2], 0u);
        const auto events = fake::CallsNamed("CreateEventA");
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(opens[0].args[3], events[0].args.at(0)) << "the instance is the port's event";
        EXPECT_EQ(events[0].args.at(1), 0u) << "created unsignalled";
        EXPECT_EQ(opens[0].args[4], CALLBACK_FUNCTION);

        // The callback raises that event for a header handed back, and for nothing else.
        auto* callback =
            reinterpret_cast<void(CALLBACK*)(HMIDIOUT, UINT, DWORD_PTR, DWORD_PTR, DWORD_PTR)>(opens[0].args[2]);
        callback(nullptr, MOM_OPEN, opens[0].args[3], 0, 0);
        EXPECT_EQ(fake::Count("SetEvent"), 0u);
        callback(nullptr, MOM_DONE, opens[0].args[3], 0, 0);
        const auto sets = fake::CallsNamed("SetEvent");
        ASSERT_EQ(sets.size(), 1u);
        EXPECT_EQ(sets[0].args.at(0), opens[0].args[3]);
    }
}

TEST_F(MidiOutPort, RefusedOpenLeavesThePortClosedAndTheNextOpenTriesAgain)
{
    CDxMOut out;
    fake::Script("midiOutOpen", MMSYSERR_ALLOCATED);
    EXPECT_EQ(out.Open(2), 0);
    EXPECT_EQ(out.Close(), 0);
    Message message(6);
    EXPECT_EQ(out.SendLong(&message.header), 0);
    EXPECT_EQ(out.Open(2), 1);
    EXPECT_EQ(fake::Names(), (Names{"midiOutOpen", "midiOutOpen"}));
}

TEST_F(MidiOutPort, CloseReportsWhetherADeviceWasHeldWhateverThePlatformSays)
{
    CDxMOut out;
    EXPECT_EQ(out.Close(), 0);
    EXPECT_TRUE(fake::Names().empty());

    ASSERT_EQ(out.Open(1), 1);
    fake::Script("midiOutClose", MMSYSERR_ERROR);
    EXPECT_EQ(out.Close(), 1);
    // The handle is forgotten even though the platform refused.
    EXPECT_EQ(out.Close(), 0);
    EXPECT_EQ(fake::Names(), (Names{"midiOutOpen", "midiOutClose"}));
    EXPECT_EQ(fake::CallsNamed("midiOutClose").at(0).args[0], fake::Opened().at(0));
}

// A close refused because a message is still going out (an automatic answer
// sent on the timer thread) resets the device and asks again; a device that
// still refuses stays held and is closed before the next open, so a device
// that allows one open at a time is never left open behind the port's back.
TEST_F(MidiOutPort, CloseRefusedWhileStillPlayingIsResetAndRetried)
{
    struct Case {
        const char* what;
        int refusals;
        Names close;    // what Close calls
        Names nextOpen; // what the next Open calls
    };
    const Case cases[] = {
        {"refused once", 1, {"midiOutClose", "midiOutReset", "midiOutClose"}, {"midiOutOpen"}},
        {"refused three times",
         3,
         {"midiOutClose", "midiOutReset", "midiOutClose", "midiOutReset", "midiOutClose", "midiOutReset"},
         {"midiOutClose", "midiOutOpen"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fake::Reset();
        CDxMOut out;
        ASSERT_EQ(out.Open(1), 1);
        const auto held = fake::Opened().at(0);
        fake::Script("midiOutClose", MIDIERR_STILLPLAYING, c.refusals);
        auto mark = fake::Names().size();
        EXPECT_EQ(out.Close(), 1);
        auto names = fake::Names();
        EXPECT_EQ(Names(names.begin() + static_cast<std::ptrdiff_t>(mark), names.end()), c.close);
        for (const fake::Call& call : fake::CallsNamed("midiOutClose"))
            EXPECT_EQ(call.args.at(0), held);

        mark = fake::Names().size();
        EXPECT_EQ(out.Open(1), 1);
        names = fake::Names();
        EXPECT_EQ(Names(names.begin() + static_cast<std::ptrdiff_t>(mark), names.end()), c.nextOpen);
        // Every handle the port was given has been closed, but the one it holds now.
        EXPECT_EQ(fake::CallsNamed("midiOutClose").back().args.at(0), held);
    }
}

// The caller's buffer is free again as soon as SendCopy returns, even when
// the device never hands the header back: the device keeps a copy of its own.
TEST_F(MidiOutPort, SendCopyLeavesAStuckDeviceItsOwnHeaderAndBytes)
{
    fake::SetCompletion(fake::Completion::Never);
    CDxMOut out;
    ASSERT_EQ(out.Open(0), 1);
    std::vector<std::uint8_t> message(4700, 0x11);
    message.front() = 0xF0;
    message.back() = 0xF7;
    EXPECT_EQ(out.SendCopy(message), 0);
    EXPECT_EQ(fake::Count("midiOutReset"), 1u);
    EXPECT_EQ(fake::Count("midiOutUnprepareHeader"), 0u);

    const std::vector<MIDIHDR*> held = fake::HeldOutHeaders();
    ASSERT_EQ(held.size(), 1u);
    std::fill(message.begin(), message.end(), 0x22); // the caller reuses its buffer
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(held[0]->lpData);
    EXPECT_NE(bytes, message.data());
    ASSERT_EQ(held[0]->dwBufferLength, 4700u);
    EXPECT_EQ(bytes[0], 0xF0);
    EXPECT_EQ(bytes[1], 0x11);
    EXPECT_EQ(bytes[4699], 0xF7);
    // As the device may, long after: the header is still there to be written.
    held[0]->dwFlags |= MHDR_DONE;
}

TEST_F(MidiOutPort, SendCopyHandsAFinishedHeaderBack)
{
    CDxMOut out;
    ASSERT_EQ(out.Open(0), 1);
    const std::vector<std::uint8_t> message{0xF0, 0x7E, 0x00, 0x06, 0x01, 0xF7};
    EXPECT_EQ(out.SendCopy(message), 1);
    EXPECT_EQ(fake::OutHeadersHeld(), 0u);
    EXPECT_EQ(fake::Names(),
              (Names{"midiOutOpen", "midiOutPrepareHeader", "midiOutLongMsg", "midiOutUnprepareHeader"}));
    EXPECT_EQ(out.SendCopy({}), 0);
    EXPECT_EQ(out.Close(), 1);
    EXPECT_EQ(out.SendCopy(message), 0);
}

TEST_F(MidiOutPort, DestructionClosesTheDevice)
{
    {
        CDxMOut out;
        ASSERT_EQ(out.Open(5), 1);
    }
    EXPECT_EQ(fake::Names(), (Names{"midiOutOpen", "midiOutClose"}));
}

TEST_F(MidiOutPort, SendLongOnAClosedPortTouchesNothing)
{
    CDxMOut out;
    const std::size_t made = fake::Names(fake::Show::All).size(); // the port's event
    Message message(7);
    EXPECT_EQ(out.SendLong(&message.header), 0);
    EXPECT_EQ(message.header.dwFlags, 0u);
    EXPECT_EQ(fake::Names(fake::Show::All).size(), made);
}

TEST_F(MidiOutPort, SendLongPreparesSendsWaitsAndUnpreparesTheCallersHeader)
{
    CDxMOut out;
    ASSERT_EQ(out.Open(0), 1);
    Message message(4700);
    EXPECT_EQ(out.SendLong(&message.header), 1);
    ASSERT_EQ(fake::Names(),
              (Names{"midiOutOpen", "midiOutPrepareHeader", "midiOutLongMsg", "midiOutUnprepareHeader"}));
    for (const char* name : {"midiOutPrepareHeader", "midiOutLongMsg", "midiOutUnprepareHeader"}) {
        const auto args = fake::CallsNamed(name).at(0).args;
        EXPECT_EQ(args.at(0), fake::Opened().at(0)) << name;
        EXPECT_EQ(args.at(1), Address(&message.header)) << name;
        EXPECT_EQ(args.at(2), sizeof(MIDIHDR)) << name;
    }
    EXPECT_EQ(message.header.dwFlags & MHDR_PREPARED, 0u);
}

TEST_F(MidiOutPort, SendLongReportsARefusedPrepareOrSend)
{
    struct Case {
        const char* refused;
        Names after;
    };
    const Case cases[] = {
        {"midiOutPrepareHeader", {"midiOutPrepareHeader"}},
        {"midiOutLongMsg", {"midiOutPrepareHeader", "midiOutLongMsg", "midiOutUnprepareHeader"}},
    };
    for (const Case& c : cases) {
        fake::Reset();
        CDxMOut out;
        ASSERT_EQ(out.Open(0), 1);
        Message message(6);
        fake::Script(c.refused, MMSYSERR_NOMEM);
        EXPECT_EQ(out.SendLong(&message.header), 0) << c.refused;
        Names expected{"midiOutOpen"};
        expected.insert(expected.end(), c.after.begin(), c.after.end());
        EXPECT_EQ(fake::Names(), expected) << c.refused;
        EXPECT_EQ(fake::Count("Sleep"), 0u) << c.refused;
        EXPECT_EQ(fake::Count("WaitForSingleObject"), 0u) << c.refused;
    }
}

// A device that is gone says MMSYSERR_NODRIVER: to the send itself, or, having
// handed the header back done, to the unprepare after it. Such a send never
// counts as sent, and the port remembers the loss until it opens again.
TEST_F(MidiOutPort, SendToADeviceThatIsGoneFailsAndMarksItLost)
{
    struct Case {
        const char* answering;
        MMRESULT result;
        bool lost;
    };
    const Case cases[] = {
        {"midiOutLongMsg", MMSYSERR_NODRIVER, true},
        {"midiOutUnprepareHeader", MMSYSERR_NODRIVER, true},
        {"midiOutShortMsg", MMSYSERR_NODRIVER, true},
        {"midiOutLongMsg", MMSYSERR_NOMEM, false},
    };
    for (const Case& c : cases) {
        fake::Reset();
        SCOPED_TRACE(c.answering);
        CDxMOut out;
        ASSERT_EQ(out.Open(0), 1);
        Message message(4700);
        fake::Script(c.answering, c.result);
        if (std::string(c.answering) == "midiOutShortMsg")
            EXPECT_EQ(out.SendShort(0xF8, 0, 0), 0);
        else
            EXPECT_EQ(out.SendLong(&message.header), 0);
        EXPECT_EQ(out.DeviceLost(), c.lost);
        EXPECT_EQ(out.Close(), 1);
        EXPECT_EQ(out.DeviceLost(), c.lost);
        ASSERT_EQ(out.Open(0), 1);
        EXPECT_FALSE(out.DeviceLost());
    }
}

// The wait for the done flag ends when the device hands the header back (the
// fake's wait on the port's event ends then, as the done notification would)
// and is bounded by the time the message needs at 3,125 bytes/s plus 1 s; a
// device that runs over it is reset.
TEST_F(MidiOutPort, SendLongWaitIsBoundedAndAStuckDeviceIsReset)
{
    struct Case {
        const char* what;
        std::size_t length;
        fake::Completion completion;
        std::uint32_t afterMs;
        int result;
        bool reset;
        bool unprepared;
        std::uint32_t endsAt; // virtual ms when SendLong returns
    };
    const Case cases[] = {
        {"done after 500 ms", 100, fake::Completion::AfterMs, 500, 1, false, true, 500},
        {"done after 503 ms, not at a recheck", 100, fake::Completion::AfterMs, 503, 1, false, true, 503},
        {"done at once", 100, fake::Completion::Immediate, 0, 1, false, true, 0},
        {"done as the 2000 ms run out", 3125, fake::Completion::AfterMs, 2000, 1, false, true, 2000},
        {"1 ms too late", 3125, fake::Completion::AfterMs, 2001, 0, true, true, 2000},
        {"1 byte rounds up to 1001 ms", 1, fake::Completion::AfterMs, 1001, 1, false, true, 1001},
        {"stuck 1 byte, reset at 1001", 1, fake::Completion::OnReset, 0, 0, true, true, 1001},
        {"stuck write message, reset at 2504", 4700, fake::Completion::OnReset, 0, 0, true, true, 2504},
        {"ignores even the reset", 3125, fake::Completion::Never, 0, 0, true, false, 3000},
    };
    for (const Case& c : cases) {
        fake::Reset();
        fake::SetCompletion(c.completion, c.afterMs);
        CDxMOut out;
        ASSERT_EQ(out.Open(0), 1);
        Message message(c.length);
        EXPECT_EQ(out.SendLong(&message.header), c.result) << c.what;
        EXPECT_EQ(fake::Now(), c.endsAt) << c.what;
        EXPECT_EQ(fake::Count("midiOutReset"), c.reset ? 1u : 0u) << c.what;
        EXPECT_EQ(fake::Count("midiOutUnprepareHeader"), c.unprepared ? 1u : 0u) << c.what;
        // Waits on the port's event, never a sleep, and none longer than the recheck.
        EXPECT_EQ(fake::Count("Sleep"), 0u) << c.what;
        const auto events = fake::CallsNamed("CreateEventA");
        ASSERT_EQ(events.size(), 1u);
        for (const fake::Call& wait : fake::CallsNamed("WaitForSingleObject")) {
            ASSERT_EQ(wait.args.at(0), events[0].args.at(0)) << c.what;
            ASSERT_LE(wait.args.at(1), 10u) << c.what;
        }
        // A header the device still holds is never unprepared.
        if (!c.unprepared) {
            EXPECT_EQ(fake::OutHeadersHeld(), 1u) << c.what;
            EXPECT_NE(message.header.dwFlags & MHDR_PREPARED, 0u) << c.what;
        }
    }
}

TEST_F(MidiOutPort, SendLongWaitSurvivesTheClockWrapping)
{
    fake::SetNow(0xFFFFFF00u);
    fake::SetCompletion(fake::Completion::OnReset);
    CDxMOut out;
    ASSERT_EQ(out.Open(0), 1);
    Message message(3125);
    EXPECT_EQ(out.SendLong(&message.header), 0);
    EXPECT_EQ(fake::Now(), 0xFFFFFF00u + 2000u);
    EXPECT_EQ(fake::Count("midiOutReset"), 1u);
}

TEST_F(MidiOutPort, SendShortPacksStatusAndDataLowByteFirst)
{
    struct Case {
        std::uint8_t status, data1, data2;
        std::uintptr_t packed;
    };
    for (const Case c : {Case{0xB0, 0x7B, 0x00, 0x7BB0}, Case{0x90, 0x3C, 0x64, 0x643C90}, Case{0xF8, 0, 0, 0xF8}}) {
        fake::Reset();
        CDxMOut out;
        ASSERT_EQ(out.Open(0), 1);
        EXPECT_EQ(out.SendShort(c.status, c.data1, c.data2), 1);
        const auto sent = fake::CallsNamed("midiOutShortMsg");
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].args[0], fake::Opened().at(0));
        EXPECT_EQ(sent[0].args[1], c.packed);
    }
}

TEST_F(MidiOutPort, SendShortFailsOnAClosedPortOrARefusal)
{
    CDxMOut out;
    EXPECT_EQ(out.SendShort(0x7BB0u), 0);
    EXPECT_TRUE(fake::Names().empty());
    ASSERT_EQ(out.Open(0), 1);
    fake::Script("midiOutShortMsg", MMSYSERR_NOTENABLED);
    EXPECT_EQ(out.SendShort(0x7BB0u), 0);
    EXPECT_EQ(out.SendShort(0x7BB0u), 1);
}

TEST_F(MidiOutPort, DeviceCountAndNamesComeFromThePlatform)
{
    const std::string name31(31, 'N');
    const std::string name32(32, 'L');
    fake::SetOutDevices({"Lumora", name31, name32, ""});
    EXPECT_EQ(CDxMOut::GetDeviceCount(), 4);

    struct Case {
        std::int32_t index;
        std::string expected;
    };
    const Case cases[] = {
        {0, "Lumora"},
        {1, name31},               // listed whole
        {2, std::string(31, 'L')}, // an unterminated field is cut to 31 and terminated
        {3, ""},
        {4, UNAVAILABLE_DEVICE_NAME}, // the query fails
    };
    for (const Case& c : cases) {
        std::array<char, DEVICE_NAME_CAPACITY> name;
        name.fill('#');
        CDxMOut::GetDeviceName(c.index, name);
        ASSERT_NE(std::memchr(name.data(), '\0', name.size()), nullptr) << c.index;
        EXPECT_EQ(std::string(name.data()), c.expected) << c.index;
        // Nothing written past the terminator.
        EXPECT_EQ(name[c.expected.size() + 1], '#') << c.index;
    }
    const auto queries = fake::CallsNamed("midiOutGetDevCapsA");
    ASSERT_EQ(queries.size(), std::size(cases));
    EXPECT_EQ(queries[1].args[0], 1u);
    EXPECT_EQ(queries[1].args[2], sizeof(MIDIOUTCAPSA));
}

TEST_F(MidiOutPort, DeviceNameStaysInsideASmallerBuffer)
{
    fake::SetOutDevices({std::string(31, 'N')});
    std::array<char, 12> guarded;
    guarded.fill('#');
    CDxMOut::GetDeviceName(0, std::span<char>(guarded.data(), 8));
    EXPECT_EQ(std::string(guarded.data()), std::string(7, 'N'));
    EXPECT_EQ(guarded[8], '#');
}

} // namespace
} // namespace dravo::test
