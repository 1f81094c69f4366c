/*
 * Tests CDxMOutSet, a group of output slots, against the fake platform by checking which platform
 * calls it records. Each test assigns a device to a slot with SetDevice, opens every assigned slot
 * with OpenAll, then sends through a slot index. Whether a send goes out depends on the slot being
 * in range, opened and unmuted, and each case is checked by the calls that do or do not appear.
 * Slot indices 16, 99, -1 and -5 are ignored. The set counts devices once when it is built, which
 * is why recorded name lists begin with midiOutGetNumDevs.
 */
#include "fake_fixture.h"
#include "midi/device_name.h"
#include "midi/dx_mout_set.h"

#include <array>
#include <string>

namespace dravo::test {
namespace {

using MidiOutSet = FakePlatform;

// Gathers the packed message argument of each recorded midiOutShortMsg in call order, so a test
// can compare the exact sequence of short messages.
std::vector<std::uintptr_t> ShortMessagesSent()
{
    std::vector<std::uintptr_t> sent;
    for (const fake::Call& call : fake::CallsNamed("midiOutShortMsg"))
        sent.push_back(call.args.at(1));
    return sent;
}

TEST_F(MidiOutSet, CountsTheDevicesOnceAtConstruction)
{
    fake::SetOutDevices({"A", "B", "C"});
    CDxMOutSet set;
    // Devices added after construction do not change the count, which stays at the 3 read when the
    // set was built.
    fake::SetOutDevices({"A", "B", "C", "D", "E"});
    EXPECT_EQ(set.GetDeviceCount(), 3);
    EXPECT_EQ(fake::Names(), (Names{"midiOutGetNumDevs"}));
}

TEST_F(MidiOutSet, OpenAllStopsAtTheFirstRefusalAndKeepsEarlierSlotsOpen)
{
    CDxMOutSet set;
    set.SetDevice(0, 4);
    set.SetDevice(2, 6);
    set.SetDevice(3, 7);
    // Scripted results are used one per call in order: the first open succeeds and the second is
    // refused, so slot 2 (device 6) fails and slot 3 (device 7) is never tried. Slot 1 has no
    // device and is skipped.
    fake::Script("midiOutOpen", MMSYSERR_NOERROR);
    fake::Script("midiOutOpen", MMSYSERR_ALLOCATED);
    EXPECT_EQ(set.OpenAll(), 0);
    const auto opens = fake::CallsNamed("midiOutOpen");
    ASSERT_EQ(opens.size(), 2u); // slot 3 is not tried
    EXPECT_EQ(opens[0].args[1], 4u);
    EXPECT_EQ(opens[1].args[1], 6u);

    // Slot 0 still holds its device.
    EXPECT_EQ(set.SendShort(0, 0x90, 0x3C, 0x64), 1);
    // The note goes out on the handle that the first, successful open returned.
    EXPECT_EQ(fake::CallsNamed("midiOutShortMsg").at(0).args[0], fake::Opened().at(0));
    // A failed OpenAll does not close the slots it had already opened.
    EXPECT_EQ(fake::Count("midiOutClose"), 0u);
}

TEST_F(MidiOutSet, SecondOpenAllLeavesOpenSlotsAsTheyAre)
{
    CDxMOutSet set;
    set.SetDevice(1, 0);
    set.SetDevice(15, 2);
    ASSERT_EQ(set.OpenAll(), 1);
    ASSERT_EQ(set.OpenAll(), 1);
    // Already open slots cause no second midiOutOpen, so two opens in all for two slots.
    EXPECT_EQ(fake::Names(), (Names{"midiOutGetNumDevs", "midiOutOpen", "midiOutOpen"}));
}

TEST_F(MidiOutSet, CloseAllClosesEverySlotWithADevice)
{
    CDxMOutSet set;
    set.SetDevice(1, 0);
    set.SetDevice(9, 2);
    ASSERT_EQ(set.OpenAll(), 1);
    EXPECT_EQ(set.CloseAll(), 1);
    const auto closes = fake::CallsNamed("midiOutClose");
    ASSERT_EQ(closes.size(), 2u);
    EXPECT_EQ(closes[0].args[0], fake::Opened().at(0));
    EXPECT_EQ(closes[1].args[0], fake::Opened().at(1));
    // After CloseAll the slot sends nothing and reports 0.
    EXPECT_EQ(set.SendShort(1, 0x7BB0u), 0);
}

TEST_F(MidiOutSet, MutedSlotTakesNothingAndReportsSuccess)
{
    CDxMOutSet set;
    set.SetDevice(4, 0);
    ASSERT_EQ(set.OpenAll(), 1);
    set.SetMute(4, 1);
    MIDIHDR header{};
    std::array<std::uint8_t, 6> message{0xF0, 0x7E, 0x00, 0x06, 0x01, 0xF7};
    header.lpData = reinterpret_cast<LPSTR>(message.data());
    header.dwBufferLength = static_cast<DWORD>(message.size());
    const auto before = fake::Names().size();
    EXPECT_EQ(set.SendLong(4, &header), 1);
    EXPECT_EQ(set.SendShort(4, 0x7BB0u), 1);
    EXPECT_EQ(set.SendShort(4, 0xB0, 0x7B, 0x00), 1);
    // A muted slot returns 1 for every kind of send but makes no platform call, and the header is
    // never prepared, so its flags stay 0.
    EXPECT_EQ(fake::Names().size(), before);
    EXPECT_EQ(header.dwFlags, 0u);

    set.SetMute(4, 0);
    // Unmuting restores real sends: exactly one midiOutLongMsg follows.
    EXPECT_EQ(set.SendLong(4, &header), 1);
    EXPECT_EQ(fake::Count("midiOutLongMsg"), 1u);
}

TEST_F(MidiOutSet, UnmutedSlotReportsItsPortsResult)
{
    CDxMOutSet set;
    set.SetDevice(2, 0);
    // A slot with a device that has not been opened yet reports failure.
    EXPECT_EQ(set.SendShort(2, 0x7BB0u), 0); // not opened yet
    ASSERT_EQ(set.OpenAll(), 1);
    fake::Script("midiOutShortMsg", MMSYSERR_ERROR);
    // The refusal is scripted for one call only, so the following send succeeds.
    EXPECT_EQ(set.SendShort(2, 0x7BB0u), 0);
    EXPECT_EQ(set.SendShort(2, 0x7BB0u), 1);
}

// Controller 123 is sent as status 0xB0 plus the channel, with 0x7B as the first data byte. For
// example, channel 9 gives 0x7BB9. Any channel of 16 or above sends to all 16 channels, and the
// slot's mute flag is not checked.
TEST_F(MidiOutSet, AllNotesOffSendsController123OnOneOrAllChannels)
{
    std::vector<std::uintptr_t> allChannels;
    for (std::uintptr_t channel = 0; channel < 16; ++channel)
        allChannels.push_back(0x7BB0 | channel);

    struct Case {
        std::uint32_t channel;
        bool muted;
        std::vector<std::uintptr_t> sent;
    };
    const Case cases[] = {
        {0, false, {0x7BB0}},     {9, false, {0x7BB9}},      {15, false, {0x7BBF}},
        {16, false, allChannels}, {200, false, allChannels}, {16, true, allChannels}, // the mute flag is not consulted
        {3, true, {0x7BB3}},
    };
    for (const Case& c : cases) {
        fake::Reset();
        CDxMOutSet set;
        set.SetDevice(5, 1);
        ASSERT_EQ(set.OpenAll(), 1);
        set.SetMute(5, c.muted ? 1 : 0);
        set.AllNotesOff(5, c.channel);
        EXPECT_EQ(ShortMessagesSent(), c.sent) << c.channel << (c.muted ? " muted" : "");
    }
}

// An out of range slot keeps no device, so OpenAll has nothing to open and returns 1. Every send
// returns 0, even SendLong with a null header, and AllNotesOff sends nothing.
TEST_F(MidiOutSet, SlotOutsideTheSetIsIgnored)
{
    CDxMOutSet set;
    set.SetDevice(16, 0);
    set.SetDevice(-1, 0);
    set.SetMute(16, 1);
    EXPECT_EQ(set.OpenAll(), 1);
    EXPECT_EQ(set.SendShort(16, 0x7BB0u), 0);
    EXPECT_EQ(set.SendShort(-1, 0xB0, 0x7B, 0x00), 0);
    EXPECT_EQ(set.SendLong(99, nullptr), 0);
    set.AllNotesOff(-5, 16);
    EXPECT_EQ(fake::Names(), (Names{"midiOutGetNumDevs"}));
}

TEST_F(MidiOutSet, DeviceNameIsThePortsWhateverTheSlot)
{
    fake::SetOutDevices({"Lumora", std::string(31, 'x')});
    CDxMOutSet set;
    std::array<char, DEVICE_NAME_CAPACITY> name{};
    // Slot 7 has no device, yet the name of device 1 comes back: the slot argument has no effect
    // on the name.
    set.GetDeviceName(7, 1, name);
    EXPECT_EQ(std::string(name.data()), std::string(31, 'x'));
    set.GetDeviceName(0, 0, name);
    EXPECT_EQ(std::string(name.data()), "Lumora");
}

TEST_F(MidiOutSet, DestructionClosesEveryOpenPort)
{
    {
        CDxMOutSet set;
        set.SetDevice(0, 0);
        set.SetDevice(3, 1);
        ASSERT_EQ(set.OpenAll(), 1);
    }
    // Each of the two opened slots is closed once when the set goes out of scope.
    EXPECT_EQ(fake::Count("midiOutClose"), 2u);
}

} // namespace
} // namespace dravo::test
