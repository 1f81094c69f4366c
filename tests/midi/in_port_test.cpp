#include "fake_fixture.h"
#include "midi/device_name.h"
#include "midi/dx_min.h"

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

namespace dravo::test {
namespace {

using MidiInPort = FakePlatform;

constexpr std::size_t BUFFERS = CDxMIn::BUFFER_COUNT;
// A header and a buffer for each.
constexpr std::size_t BLOCKS = 2 * BUFFERS;
const Names UNPREPARE_ALL = Repeat({"midiInUnprepareHeader"}, BUFFERS);
const Names START_SEQUENCE = Concat(Concat({"midiInOpen", "midiInReset"},
                                           Repeat({"midiInPrepareHeader", "midiInAddBuffer"}, BUFFERS)),
                                    {"midiInStart"});
const Names STOP_SEQUENCE = Concat(Concat({"midiInStop", "midiInReset"}, UNPREPARE_ALL), {"midiInClose"});

// True when no buffer was handed to the device after input was stopped.
bool NoBufferAddedAfterStop()
{
    bool stopping = false;
    for (const std::string& name : fake::Names()) {
        if (name == "midiInStop")
            stopping = true;
        else if (name == "midiInOpen")
            stopping = false;
        else if (name == "midiInAddBuffer" && stopping)
            return false;
    }
    return true;
}

TEST_F(MidiInPort, StartOpensTheDeviceWithItsCallbackAndQueuesItsBuffers)
{
    CDxMIn in;
    in.SetDeviceIndex(2);
    ASSERT_EQ(in.Start(), 1);
    ASSERT_EQ(fake::Names(), START_SEQUENCE);

    const auto open = fake::CallsNamed("midiInOpen").at(0);
    EXPECT_EQ(open.args[1], 2u);
    EXPECT_EQ(open.args[2], reinterpret_cast<std::uintptr_t>(&CDxMIn::MidiInCallback));
    EXPECT_EQ(open.args[3], Address(&in));
    EXPECT_EQ(open.args[4], CALLBACK_FUNCTION);

    // Headers and buffers: zero-filled process-heap blocks.
    const auto allocations = fake::CallsNamed("HeapAlloc");
    ASSERT_EQ(allocations.size(), BLOCKS);
    for (std::size_t i = 0; i < BLOCKS; ++i) {
        EXPECT_EQ(allocations[i].args[2], i % 2 == 0 ? sizeof(MIDIHDR) : 8192u) << i;
        EXPECT_NE(allocations[i].args[1] & HEAP_ZERO_MEMORY, 0u) << i;
    }

    std::vector<const MIDIHDR*> headers;
    for (const auto& add : fake::CallsNamed("midiInAddBuffer")) {
        const auto* header = reinterpret_cast<const MIDIHDR*>(add.args[1]);
        EXPECT_EQ(add.args[0], fake::Opened().at(0));
        EXPECT_EQ(add.args[2], sizeof(MIDIHDR));
        EXPECT_EQ(header->dwBufferLength, 8192u);
        EXPECT_NE(header->lpData, nullptr);
        EXPECT_EQ(std::count(headers.begin(), headers.end(), header), 0) << "a header queued twice";
        headers.push_back(header);
    }
    EXPECT_EQ(fake::InBuffersQueued(), BUFFERS);
}

TEST_F(MidiInPort, StartOnARunningPortMakesNoCallEvenForAnotherDevice)
{
    CDxMIn in;
    ASSERT_EQ(in.Start(), 1);
    const auto before = fake::Names(fake::Show::All).size();
    in.SetDeviceIndex(5);
    EXPECT_EQ(in.Start(), 1);
    EXPECT_EQ(fake::Names(fake::Show::All).size(), before);
}

// Each failure point of Start is undone: the device reset and closed when it
// was opened, the header unprepared, header and buffer released, and the next
// Start works.
TEST_F(MidiInPort, RefusedStartUndoesWhatItDid)
{
    struct Case {
        const char* refused;
        int heapFailure; // nth HeapAlloc that fails, 0 for none
        Names calls;
    };
    const Case cases[] = {
        {"header", 1, {}},
        {"buffer", 2, {}},
        {"last buffer", static_cast<int>(BLOCKS), {}},
        {"midiInOpen", 0, {"midiInOpen", "midiInGetErrorTextA"}},
        {"midiInReset", 0, {"midiInOpen", "midiInReset", "midiInGetErrorTextA", "midiInReset", "midiInClose"}},
        {"midiInPrepareHeader",
         0,
         {"midiInOpen", "midiInReset", "midiInPrepareHeader", "midiInGetErrorTextA", "midiInReset", "midiInClose"}},
        {"midiInAddBuffer",
         0,
         {"midiInOpen", "midiInReset", "midiInPrepareHeader", "midiInAddBuffer", "midiInGetErrorTextA", "midiInReset",
          "midiInUnprepareHeader", "midiInClose"}},
        {"midiInStart", 0,
         Concat(START_SEQUENCE,
                Concat(Concat({"midiInGetErrorTextA", "midiInReset"}, UNPREPARE_ALL), {"midiInClose"}))},
    };
    for (const Case& c : cases) {
        fake::Reset();
        CDxMIn in;
        if (c.heapFailure != 0)
            fake::FailHeapAlloc(c.heapFailure);
        else
            fake::Script(c.refused, MIDIERR_NODEVICE);
        EXPECT_EQ(in.Start(), 0) << c.refused;
        EXPECT_EQ(fake::Names(), c.calls) << c.refused;
        EXPECT_EQ(fake::LiveBlocks(), 0u) << c.refused;
        EXPECT_EQ(fake::InHandle(), nullptr) << c.refused;
        for (const auto& text : fake::CallsNamed("midiInGetErrorTextA")) {
            EXPECT_EQ(text.args[0], MIDIERR_NODEVICE) << c.refused;
            EXPECT_EQ(text.args[2], 1024u) << c.refused;
        }
        // Nothing was left started: Stop and Close have nothing to do.
        const auto calls = fake::Names(fake::Show::All).size();
        EXPECT_EQ(in.Stop(), 0) << c.refused;
        EXPECT_EQ(in.Close(), 0) << c.refused;
        EXPECT_EQ(fake::Names(fake::Show::All).size(), calls) << c.refused;
        // The next Execute can try again.
        EXPECT_EQ(in.Start(), 1) << c.refused;
        EXPECT_EQ(fake::InBuffersQueued(), BUFFERS) << c.refused;
    }
}

TEST_F(MidiInPort, StopAndCloseOnANeverStartedPortMakeNoCall)
{
    CDxMIn in;
    EXPECT_EQ(in.Stop(), 0);
    EXPECT_EQ(in.Close(), 0);
    EXPECT_TRUE(fake::Names(fake::Show::All).empty());
}

TEST_F(MidiInPort, StopEndsInputClosesTheDeviceAndReleasesTheBuffer)
{
    CDxMIn in;
    ASSERT_EQ(in.Start(), 1);
    EXPECT_EQ(in.Stop(), 0);
    EXPECT_EQ(fake::Names(), Concat(START_SEQUENCE, STOP_SEQUENCE));
    for (const auto& call : fake::Calls()) {
        if (call.name.starts_with("midiIn") && call.name != "midiInOpen") {
            EXPECT_EQ(call.args.at(0), fake::Opened().at(0)) << call.name;
        }
    }
    EXPECT_EQ(fake::InHandle(), nullptr);
    EXPECT_EQ(fake::LiveBlocks(), 0u);
    EXPECT_TRUE(NoBufferAddedAfterStop());

    const auto calls = fake::Names(fake::Show::All).size();
    EXPECT_EQ(in.Stop(), 0);
    EXPECT_EQ(in.Close(), 0);
    EXPECT_EQ(fake::Names(fake::Show::All).size(), calls);
}

void CountLoss(void* context)
{
    ++*static_cast<int*>(context);
}

// A device that goes away gives its buffers back unasked, or refuses to take
// one again; either way the port tells its owner once, and stopping still lets go of
// everything. A buffer coming back from the port's own reset is no loss.
TEST_F(MidiInPort, DeviceThatGoesAwayIsReportedOnceAndStopStillLetsGo)
{
    enum class Gone { GivesBufferBack, RefusesBuffer, NotGone };
    const std::array<std::uint8_t, 6> message{0xF0, 0x7E, 0x00, 0x06, 0x01, 0xF7};
    for (const Gone gone : {Gone::GivesBufferBack, Gone::RefusesBuffer, Gone::NotGone}) {
        fake::Reset();
        SCOPED_TRACE(static_cast<int>(gone));
        int losses = 0;
        CDxMIn in;
        in.SetLostNotify(&CountLoss, &losses);
        ASSERT_EQ(in.Start(), 1);
        if (gone == Gone::GivesBufferBack) {
            EXPECT_EQ(fake::GiveBackEmpty(), static_cast<int>(BUFFERS));
        } else if (gone == Gone::RefusesBuffer) {
            fake::Script("midiInAddBuffer", MMSYSERR_NODRIVER);
            EXPECT_EQ(fake::DeliverLong(message), 1);
            // What came before the loss is still there to read.
            EXPECT_TRUE(std::ranges::equal(in.Front(), message));
        }
        const bool lost = gone != Gone::NotGone;
        EXPECT_EQ(losses, lost ? 1 : 0);
        EXPECT_EQ(in.DeviceLost(), lost);
        // Every buffer came back; or the one the device would not take again; or none.
        const std::size_t queued = gone == Gone::GivesBufferBack ? 0
                                   : gone == Gone::RefusesBuffer ? BUFFERS - 1
                                                                 : BUFFERS;
        EXPECT_EQ(fake::InBuffersQueued(), queued);
        EXPECT_EQ(in.Stop(), 0);
        EXPECT_EQ(losses, lost ? 1 : 0);
        EXPECT_EQ(fake::InHandle(), nullptr);
        in.PopFront();
        EXPECT_EQ(fake::LiveBlocks(), 0u);
    }
}

TEST_F(MidiInPort, CloseStopsARunningPort)
{
    CDxMIn in;
    ASSERT_EQ(in.Start(), 1);
    EXPECT_EQ(in.Close(), 1);
    EXPECT_EQ(fake::Names(), Concat(START_SEQUENCE, STOP_SEQUENCE));
    EXPECT_EQ(fake::LiveBlocks(), 0u);
    // And it can run again.
    EXPECT_EQ(in.Start(), 1);
}

// A step of Stop that fails skips the later ones; the buffers are released only
// once the device is known to have let go of them, and Close finishes the job.
TEST_F(MidiInPort, FailedStopKeepsTheBufferUntilTheDeviceLetsGo)
{
    struct Case {
        const char* refused;
        Names stopCalls;
        std::size_t blocksAfterStop;
        Names closeCalls;
    };
    const Names letGo = Concat(Concat({"midiInReset"}, UNPREPARE_ALL), {"midiInClose"});
    const Case cases[] = {
        {"midiInStop", {"midiInStop", "midiInGetErrorTextA"}, BLOCKS, letGo},
        {"midiInReset", {"midiInStop", "midiInReset", "midiInGetErrorTextA"}, BLOCKS, letGo},
        // Every header is tried; one refusal keeps them all.
        {"midiInUnprepareHeader", Concat(Concat({"midiInStop", "midiInReset"}, UNPREPARE_ALL), {"midiInGetErrorTextA"}),
         BLOCKS, letGo},
        {"midiInClose", Concat(STOP_SEQUENCE, {"midiInGetErrorTextA"}), 0, {"midiInReset", "midiInClose"}},
    };
    for (const Case& c : cases) {
        fake::Reset();
        CDxMIn in;
        ASSERT_EQ(in.Start(), 1) << c.refused;
        const auto started = fake::Names().size();
        fake::Script(c.refused, MMSYSERR_ERROR);
        EXPECT_EQ(in.Stop(), 0) << c.refused;
        auto names = fake::Names();
        EXPECT_EQ(Names(names.begin() + static_cast<std::ptrdiff_t>(started), names.end()), c.stopCalls) << c.refused;
        EXPECT_EQ(fake::LiveBlocks(), c.blocksAfterStop) << c.refused;
        EXPECT_TRUE(NoBufferAddedAfterStop()) << c.refused;

        // Stopped all the same: Start makes no call while the old device is held,
        // but Close lets go of it.
        const auto stopped = fake::Names().size();
        EXPECT_EQ(in.Close(), 1) << c.refused;
        names = fake::Names();
        EXPECT_EQ(Names(names.begin() + static_cast<std::ptrdiff_t>(stopped), names.end()), c.closeCalls) << c.refused;
        EXPECT_EQ(fake::LiveBlocks(), 0u) << c.refused;
        EXPECT_EQ(fake::InHandle(), nullptr) << c.refused;
        EXPECT_EQ(in.Close(), 0) << c.refused;
        EXPECT_EQ(in.Start(), 1) << c.refused;
    }
}

TEST_F(MidiInPort, StartAfterAFailedStopLetsGoOfTheOldDeviceFirst)
{
    CDxMIn in;
    ASSERT_EQ(in.Start(), 1);
    fake::Script("midiInReset", MMSYSERR_ERROR);
    in.Stop();
    const auto stopped = fake::Names().size();
    EXPECT_EQ(in.Start(), 1);
    const auto names = fake::Names();
    EXPECT_EQ(Names(names.begin() + static_cast<std::ptrdiff_t>(stopped), names.end()),
              Concat(Concat(Concat({"midiInReset"}, UNPREPARE_ALL), {"midiInClose"}), START_SEQUENCE));
    EXPECT_EQ(fake::LiveBlocks(), BLOCKS); // the new headers and buffers only
}

TEST_F(MidiInPort, DeviceThatNeverLetsGoKeepsItsBuffer)
{
    {
        CDxMIn in;
        ASSERT_EQ(in.Start(), 1);
        fake::Script("midiInReset", MMSYSERR_ERROR, 3);
        fake::Script("midiInClose", MIDIERR_STILLPLAYING, 2);
        in.Stop();
        EXPECT_EQ(in.Close(), 1);
        EXPECT_EQ(fake::LiveBlocks(), BLOCKS);
    }
    // Destruction tries once more and still frees nothing the device holds.
    EXPECT_EQ(fake::LiveBlocks(), BLOCKS);
    EXPECT_EQ(fake::Count("HeapFree"), 0u);
}

// A device that never closed calls back after its port is gone: the call finds
// no port and touches nothing (under ASan a touch would be a use after free).
TEST_F(MidiInPort, DeviceThatOutlivesItsPortCallsIntoNothing)
{
    auto in = std::make_unique<CDxMIn>();
    ASSERT_EQ(in->Start(), 1);
    fake::Script("midiInReset", MMSYSERR_ERROR, 10);
    fake::Script("midiInClose", MIDIERR_STILLPLAYING, 10);
    in.reset();
    ASSERT_NE(fake::InHandle(), nullptr) << "the device is still open";
    const std::uint8_t message[] = {0xF0, 0x7E, 0x00, 0x06, 0x01, 0xF7};
    EXPECT_EQ(fake::DeliverLong(message), 1);
    EXPECT_EQ(fake::InBuffersQueued(), BUFFERS - 1) << "nobody gave the buffer back to the device";
}

// A callback thread running behind midiInReset: the buffer is unprepared and
// released only after the port has had it back.
TEST_F(MidiInPort, StopWaitsForTheBufferToComeBackAfterTheReset)
{
    CDxMIn in;
    ASSERT_EQ(in.Start(), 1);
    fake::SetResetBytes({0xF0, 0x52});
    fake::SetResetHandBack(fake::ResetHandBack::OnNextSleep);
    const auto mark = fake::Names(fake::Show::All).size();
    in.Stop();
    const auto all = fake::Names(fake::Show::All);
    const Names sinceStop(all.begin() + static_cast<std::ptrdiff_t>(mark), all.end());
    const auto reset = std::find(sinceStop.begin(), sinceStop.end(), "midiInReset");
    const auto sleep = std::find(reset, sinceStop.end(), "Sleep");
    const auto unprepare = std::find(reset, sinceStop.end(), "midiInUnprepareHeader");
    EXPECT_LT(sleep, unprepare);
    EXPECT_NE(unprepare, sinceStop.end());
    EXPECT_EQ(fake::LiveBlocks(), 0u);
    EXPECT_EQ(fake::InHandle(), nullptr);
    EXPECT_EQ(fake::Count("midiInAddBuffer"), BUFFERS);
    // The cut-off bytes that came back late are queued all the same.
    EXPECT_EQ(in.Front().size(), 2u);
}

TEST_F(MidiInPort, BufferTheDeviceNeverHandsBackIsNeverReleased)
{
    CDxMIn in;
    ASSERT_EQ(in.Start(), 1);
    fake::SetResetHandBack(fake::ResetHandBack::Never);
    const auto mark = fake::Names().size();
    in.Stop();
    auto names = fake::Names();
    // The wait is bounded; without the buffer back, nothing is unprepared or closed.
    EXPECT_EQ(Names(names.begin() + static_cast<std::ptrdiff_t>(mark), names.end()),
              (Names{"midiInStop", "midiInReset"}));
    EXPECT_EQ(fake::Now(), CDxMIn::HAND_BACK_WAIT_MS);
    EXPECT_EQ(fake::LiveBlocks(), BLOCKS);

    // Close lets go of the device, but still not of the buffer.
    EXPECT_EQ(in.Close(), 1);
    EXPECT_EQ(fake::InHandle(), nullptr);
    EXPECT_EQ(fake::Count("midiInUnprepareHeader"), 0u);
    EXPECT_EQ(fake::LiveBlocks(), BLOCKS);
    // Its buffers may still be written into: the port refuses to start on others.
    EXPECT_EQ(in.Start(), 0);
    EXPECT_EQ(fake::Count("HeapFree"), 0u);
}

TEST_F(MidiInPort, OpenWithoutCallbackAndCloseLetsGoOfIt)
{
    CDxMIn in;
    ASSERT_EQ(in.Open(3), 1);
    EXPECT_EQ(in.DeviceIndex(), 3);
    EXPECT_EQ(in.Open(3), 1);
    const auto open = fake::CallsNamed("midiInOpen");
    ASSERT_EQ(open.size(), 1u);
    EXPECT_EQ(open[0].args[1], 3u);
    // No callback: what the callback and instance arguments hold then is nobody's business.
    EXPECT_EQ(open[0].args[4], CALLBACK_NULL);

    EXPECT_EQ(in.Close(), 1);
    EXPECT_EQ(fake::Names(), (Names{"midiInOpen", "midiInReset", "midiInClose"}));
    EXPECT_EQ(fake::InHandle(), nullptr);
    EXPECT_EQ(in.Close(), 0);
}

TEST_F(MidiInPort, RefusedOpenKeepsTheIndexAndHoldsNothing)
{
    CDxMIn in;
    fake::Script("midiInOpen", MMSYSERR_BADDEVICEID);
    EXPECT_EQ(in.Open(9), 0);
    EXPECT_EQ(in.DeviceIndex(), 9);
    EXPECT_EQ(in.Close(), 0);
}

TEST_F(MidiInPort, DestructionStopsARunningPort)
{
    {
        CDxMIn in;
        ASSERT_EQ(in.Start(), 1);
    }
    EXPECT_EQ(fake::Names(), Concat(START_SEQUENCE, STOP_SEQUENCE));
    EXPECT_EQ(fake::LiveBlocks(), 0u);
}

TEST_F(MidiInPort, DeviceCountAndNamesComeFromThePlatform)
{
    fake::SetInDevices({"Lumora", std::string(31, 'I'), std::string(40, 'J')});
    EXPECT_EQ(CDxMIn::GetDeviceCount(), 3);
    struct Case {
        std::int32_t index;
        std::string expected;
    };
    const Case cases[] = {
        {0, "Lumora"},
        {1, std::string(31, 'I')},
        {2, std::string(31, 'J')},
        {3, UNAVAILABLE_DEVICE_NAME},
    };
    for (const Case& c : cases) {
        std::array<char, DEVICE_NAME_CAPACITY> name;
        name.fill('#');
        CDxMIn::GetDeviceName(c.index, name);
        EXPECT_EQ(std::string(name.data()), c.expected) << c.index;
    }
    EXPECT_EQ(fake::CallsNamed("midiInGetDevCapsA").at(0).args[2], sizeof(MIDIINCAPSA));
}

} // namespace
} // namespace dravo::test
