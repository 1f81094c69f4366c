// The JACK backend against a real jackd: the test command starts one and names it in
// JACK_DEFAULT_SERVER; without it these tests are skipped.
#include "jack_helpers.h"
#include "jack_peer.h"

#include "platform/winmm/jack/jack_backend.h"
#include "platform/winmm/jack/jack_midi_in.h"
#include "platform/winmm/jack/jack_midi_out.h"
#include "tests/support/child_process.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <string_view>
#include <future>
#include <vector>

namespace dravo::winmm::test {
namespace {

class JackDevices : public testing::Test {
protected:
    void SetUp() override
    {
        if (std::getenv("JACK_DEFAULT_SERVER") == nullptr)
            GTEST_SKIP() << "JACK_DEFAULT_SERVER is not set: no jackd for this run";
        UseBackends({&JackBackend()});
    }
    void TearDown() override { ResetBackends(); }

    CallbackRecorder m_recorder;
};

TEST_F(JackDevices, OtherClientsPortsAreListedByClientNameButUpdatersAreNot)
{
    const std::string peerName = UniqueName("peer");
    JackEchoPeer peer(peerName);
    ASSERT_NE(peer.client(), nullptr);
    ASSERT_GE(FindDevice(true, peerName), 0);
    ASSERT_GE(FindDevice(false, peerName), 0);
    // The ports of another running updater are no devices either.
    // (Short enough to be found whole in a 31-character name if it were listed.)
    const std::string otherCopy = "DravoUpdator-" + std::to_string(getpid());
    JackEchoPeer copy(otherCopy);
    ASSERT_NE(copy.client(), nullptr);
    EXPECT_EQ(FindDevice(true, otherCopy), -1);
    EXPECT_EQ(FindDevice(false, otherCopy), -1);

    const Connection connection = ConnectTo(peerName, m_recorder);
    ASSERT_NE(connection.out, nullptr);
    ASSERT_NE(connection.in, nullptr);
    // Our own clients add ports to the server, but no devices to our lists.
    for (UINT id = 0; id < midiOutGetNumDevs(); ++id) {
        MIDIOUTCAPSA caps{};
        ASSERT_EQ(midiOutGetDevCapsA(id, &caps, sizeof caps), MMSYSERR_NOERROR);
        EXPECT_FALSE(std::string_view(caps.szPname).starts_with("DravoUpdator")) << caps.szPname;
    }
    for (UINT id = 0; id < midiInGetNumDevs(); ++id) {
        MIDIINCAPSA caps{};
        ASSERT_EQ(midiInGetDevCapsA(id, &caps, sizeof caps), MMSYSERR_NOERROR);
        EXPECT_FALSE(std::string_view(caps.szPname).starts_with("DravoUpdator")) << caps.szPname;
    }
    EXPECT_EQ(midiOutClose(connection.out), MMSYSERR_NOERROR);
    EXPECT_EQ(midiInClose(connection.in), MMSYSERR_NOERROR);
}

TEST_F(JackDevices, RoundTripOfALargeSysExAndShortMessages)
{
    const std::string peerName = UniqueName("echo");
    JackEchoPeer peer(peerName);
    ASSERT_NE(peer.client(), nullptr);
    const Connection connection = ConnectTo(peerName, m_recorder);
    ASSERT_NE(connection.out, nullptr);
    ASSERT_NE(connection.in, nullptr);
    Header buffer(Bytes(8192, 0));
    ASSERT_EQ(midiInPrepareHeader(connection.in, &buffer.header, sizeof(MIDIHDR)), MMSYSERR_NOERROR);
    ASSERT_EQ(midiInAddBuffer(connection.in, &buffer.header, sizeof(MIDIHDR)), MMSYSERR_NOERROR);
    ASSERT_EQ(midiInStart(connection.in), MMSYSERR_NOERROR);

    ASSERT_EQ(midiOutShortMsg(connection.out, 0x643C90), MMSYSERR_NOERROR);
    Header message(SysExOf(4700));
    ASSERT_EQ(Send(connection.out, message), MMSYSERR_NOERROR);
    ASSERT_EQ(midiOutShortMsg(connection.out, 0x7BB0), MMSYSERR_NOERROR);

    m_recorder.WaitForCalls(4); // open, note on, the SysEx, all notes off
    const auto calls = m_recorder.Calls();
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[1].message, MIM_DATA);
    EXPECT_EQ(calls[1].param1, 0x643C90u);
    EXPECT_EQ(calls[2].message, MIM_LONGDATA);
    EXPECT_EQ(calls[2].recorded, message.data);
    EXPECT_EQ(calls[3].message, MIM_DATA);
    EXPECT_EQ(calls[3].param1, 0x7BB0u);
    EXPECT_FALSE(m_recorder.overlapped());

    EXPECT_EQ(midiOutClose(connection.out), MMSYSERR_NOERROR);
    EXPECT_EQ(midiInReset(connection.in), MMSYSERR_NOERROR);
    EXPECT_EQ(midiInUnprepareHeader(connection.in, &buffer.header, sizeof(MIDIHDR)), MMSYSERR_NOERROR);
    EXPECT_EQ(midiInClose(connection.in), MMSYSERR_NOERROR);
}

TEST_F(JackDevices, MessageLongerThanThePortBufferTakesIsRefused)
{
    const std::string peerName = UniqueName("small");
    JackEchoPeer peer(peerName);
    ASSERT_NE(peer.client(), nullptr);
    const int outId = FindDevice(true, peerName);
    ASSERT_GE(outId, 0);
    HMIDIOUT out = nullptr;
    ASSERT_EQ(midiOutOpen(&out, static_cast<UINT>(outId), 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    Header huge(SysExOf(MAX_HEADER_BUFFER)); // jackd's MIDI port buffer is 32 KiB
    EXPECT_EQ(Send(out, huge), MMSYSERR_INVALPARAM);
    EXPECT_EQ(huge.Flags(), 0u);
    Header fits(SysExOf(20000));
    EXPECT_EQ(Send(out, fits), MMSYSERR_NOERROR);
    EXPECT_EQ(midiOutClose(out), MMSYSERR_NOERROR);
}

// The unit's client closed, or its ports taken off ours: either way the unit is gone.
// The owner learns it from the input (its buffer comes back unasked, empty, and is
// refused when added again) and from the output (sends fail with MMSYSERR_NODRIVER).
TEST_F(JackDevices, VanishedOrDisconnectedPeerFailsSendsAndHandsInputBack)
{
    enum class Gone { ClientClosed, Disconnected };
    for (const Gone gone : {Gone::ClientClosed, Gone::Disconnected}) {
        SCOPED_TRACE(gone == Gone::ClientClosed ? "client closed" : "disconnected");
        CallbackRecorder recorder;
        const std::string peerName = UniqueName("leaving");
        auto peer = std::make_unique<JackEchoPeer>(peerName);
        ASSERT_NE(peer->client(), nullptr);
        const Connection connection = ConnectTo(peerName, recorder);
        ASSERT_NE(connection.out, nullptr);
        ASSERT_NE(connection.in, nullptr);
        Header buffer(Bytes(256, 0));
        ASSERT_TRUE(StartWithBuffer(connection.in, buffer));

        if (gone == Gone::ClientClosed)
            peer.reset();
        else
            peer->DisconnectAll();
        // The header is marked done before its callback runs: wait for the callback.
        ASSERT_TRUE(WaitUntil([&] { return buffer.Done() && !recorder.CallsOf(MIM_LONGDATA).empty(); }));
        const auto handedBack = recorder.CallsOf(MIM_LONGDATA);
        ASSERT_EQ(handedBack.size(), 1u);
        EXPECT_TRUE(handedBack[0].recorded.empty());
        EXPECT_EQ(midiInAddBuffer(connection.in, &buffer.header, sizeof(MIDIHDR)), MMSYSERR_NODRIVER);
        ASSERT_TRUE(WaitUntil([&] { return midiOutShortMsg(connection.out, 0xF8) == MMSYSERR_NODRIVER; }));
        Header message(SysExOf(100));
        EXPECT_EQ(Send(connection.out, message), MMSYSERR_NODRIVER);
        if (gone == Gone::ClientClosed) {
            EXPECT_EQ(FindDevice(true, peerName), -1);
        }
        EXPECT_EQ(midiOutClose(connection.out), MMSYSERR_NOERROR);

        ASSERT_EQ(midiInStop(connection.in), MMSYSERR_NOERROR);
        EXPECT_EQ(midiInStart(connection.in), MMSYSERR_NODRIVER);
        EXPECT_EQ(midiInReset(connection.in), MMSYSERR_NOERROR);
        EXPECT_EQ(midiInUnprepareHeader(connection.in, &buffer.header, sizeof(MIDIHDR)), MMSYSERR_NOERROR);
        EXPECT_EQ(midiInClose(connection.in), MMSYSERR_NOERROR);
    }
}

// The unit's program killed: its JACK client goes without closing. jackd keeps the
// dead client's ports in its graph for seconds, but tells the other clients within
// milliseconds; the layer reports that as an unplugged ALSA device, within a second
// (bench/winmm measures it). The bound here is generous but shorter than the time
// jackd takes to drop the ports, so a loss found only through the graph or through
// time-outs fails it.
TEST_F(JackDevices, KilledPeerIsReportedPromptlyAtBothEnds)
{
    constexpr auto REPORTED_WITHIN = std::chrono::milliseconds(2000);
    enum class When { Idle, Sending };
    for (const When when : {When::Idle, When::Sending}) {
        SCOPED_TRACE(when == When::Idle ? "idle" : "while sending");
        CallbackRecorder recorder;
        const std::string peerName = UniqueName("killed");
        const std::string peerOutput = testing::TempDir() + peerName + ".txt";
        dravo::test::CChildProcess peer;
        ASSERT_TRUE(peer.Start({WINMM_JACK_PEER_PATH, peerName}, peerOutput));
        ASSERT_TRUE(WaitUntil([&] { return FindDevice(true, peerName) >= 0 && FindDevice(false, peerName) >= 0; }))
            << dravo::test::ReadTextFile(peerOutput);
        const Connection connection = ConnectTo(peerName, recorder);
        ASSERT_NE(connection.out, nullptr);
        ASSERT_NE(connection.in, nullptr);
        Header buffer(Bytes(256, 0));
        ASSERT_TRUE(StartWithBuffer(connection.in, buffer));
        // The peer echoes: both directions work before it goes.
        ASSERT_EQ(midiOutShortMsg(connection.out, 0x90 | (60 << 8) | (100 << 16)), MMSYSERR_NOERROR);
        ASSERT_TRUE(WaitUntil([&] { return !recorder.CallsOf(MIM_DATA).empty(); }));

        std::vector<std::unique_ptr<Header>> queued;
        if (when == When::Sending) {
            for (std::uint8_t i = 0; i < 8; ++i) {
                queued.push_back(std::make_unique<Header>(SysExOf(4700, i)));
                ASSERT_EQ(midiOutPrepareHeader(connection.out, &queued.back()->header, sizeof(MIDIHDR)),
                          MMSYSERR_NOERROR);
                ASSERT_EQ(midiOutLongMsg(connection.out, &queued.back()->header, sizeof(MIDIHDR)), MMSYSERR_NOERROR);
            }
        }
        peer.Kill();

        EXPECT_TRUE(WaitUntil([&] { return buffer.Done() && !recorder.CallsOf(MIM_LONGDATA).empty(); },
                              REPORTED_WITHIN))
            << "input not handed back";
        EXPECT_TRUE(WaitUntil([&] { return midiOutShortMsg(connection.out, 0xF8) == MMSYSERR_NODRIVER; },
                              REPORTED_WITHIN))
            << "output still sends";
        for (auto& message : queued)
            EXPECT_TRUE(WaitUntil([&] { return message->Done(); })) << "a queued send waits for ever";
        EXPECT_EQ(midiInAddBuffer(connection.in, &buffer.header, sizeof(MIDIHDR)), MMSYSERR_NODRIVER);

        for (auto& message : queued)
            midiOutUnprepareHeader(connection.out, &message->header, sizeof(MIDIHDR));
        EXPECT_EQ(midiOutClose(connection.out), MMSYSERR_NOERROR);
        EXPECT_EQ(midiInReset(connection.in), MMSYSERR_NOERROR);
        EXPECT_EQ(midiInUnprepareHeader(connection.in, &buffer.header, sizeof(MIDIHDR)), MMSYSERR_NOERROR);
        EXPECT_EQ(midiInClose(connection.in), MMSYSERR_NOERROR);
        std::remove(peerOutput.c_str());
    }
}

// An input sink that takes whatever comes.
class IgnoringSink final : public IInputSink {
public:
    void PushBytes(std::span<const std::uint8_t>) noexcept override {}
    void DeviceLost() noexcept override {}
};

// An input device from the port `source` and an output device to the port
// `target`, opened as the backend opens them, and what each open returned.
struct Drivers {
    IgnoringSink sink;
    std::unique_ptr<IInputDriver> in;
    std::unique_ptr<IOutputDriver> out;
    MMRESULT inOpened = MMSYSERR_ERROR;
    MMRESULT outOpened = MMSYSERR_ERROR;

    Drivers(const std::string& server, const std::string& source, const std::string& target)
        : inOpened(JackMidiIn::Open(server, source, sink, in))
        , outOpened(JackMidiOut::Open(server, target, out))
    {
    }
};

// Every port that our devices' clients hold on the server.
std::vector<std::string> OurPorts(jack_client_t* lister)
{
    std::vector<std::string> names;
    const char** ports = jack_get_ports(lister, "^DravoUpdator-", nullptr, 0);
    for (std::size_t i = 0; ports != nullptr && ports[i] != nullptr; ++i)
        names.emplace_back(ports[i]);
    jack_free(ports);
    return names;
}

// Each way a device's open ends: connected to the peer's port, or refused with
// MMSYSERR_NODRIVER when that port is not there, leaving no client of ours behind.
TEST_F(JackDevices, DriversOpenOnlyToAPortThatIsThere)
{
    const std::string peerName = UniqueName("open");
    JackEchoPeer peer(peerName);
    ASSERT_NE(peer.client(), nullptr);
    {
        const Drivers opened({}, peerName + ":out", peerName + ":in");
        ASSERT_EQ(opened.inOpened, MMSYSERR_NOERROR);
        ASSERT_EQ(opened.outOpened, MMSYSERR_NOERROR);
        ASSERT_NE(opened.in, nullptr);
        ASSERT_NE(opened.out, nullptr);
        const std::string inPort = static_cast<const JackMidiIn&>(*opened.in).PortName();
        const std::string outPort = static_cast<const JackMidiOut&>(*opened.out).PortName();
        EXPECT_TRUE(inPort.starts_with("DravoUpdator-") && inPort.ends_with(":in")) << inPort;
        EXPECT_TRUE(outPort.starts_with("DravoUpdator-") && outPort.ends_with(":out")) << outPort;
        const jack_port_t* peerOut = jack_port_by_name(peer.client(), (peerName + ":out").c_str());
        const jack_port_t* peerIn = jack_port_by_name(peer.client(), (peerName + ":in").c_str());
        ASSERT_NE(peerOut, nullptr);
        ASSERT_NE(peerIn, nullptr);
        EXPECT_EQ(jack_port_connected_to(peerOut, inPort.c_str()), 1) << inPort;
        EXPECT_EQ(jack_port_connected_to(peerIn, outPort.c_str()), 1) << outPort;
        EXPECT_EQ(OurPorts(peer.client()).size(), 2u);
    }
    EXPECT_TRUE(OurPorts(peer.client()).empty());

    // The peer's port gone since the list was made: activated, but not connected.
    const Drivers refused({}, peerName + ":gone", peerName + ":gone");
    EXPECT_EQ(refused.inOpened, MMSYSERR_NODRIVER);
    EXPECT_EQ(refused.outOpened, MMSYSERR_NODRIVER);
    EXPECT_EQ(refused.in, nullptr);
    EXPECT_EQ(refused.out, nullptr);
    EXPECT_TRUE(OurPorts(peer.client()).empty());
}

TEST(JackWithoutServer, DriversDoNotOpen)
{
    const Drivers refused(UniqueName("no-such-server"), "system:capture_1", "system:playback_1");
    EXPECT_EQ(refused.inOpened, MMSYSERR_NODRIVER);
    EXPECT_EQ(refused.outOpened, MMSYSERR_NODRIVER);
    EXPECT_EQ(refused.in, nullptr);
    EXPECT_EQ(refused.out, nullptr);
}

TEST(JackWithoutServer, NoDevicesAndNothingHangs)
{
    const std::unique_ptr<IBackend> missing = MakeJackBackend(UniqueName("no-such-server"));
    UseBackends({missing.get()});
    auto calls = std::async(std::launch::async, [] {
        HMIDIOUT out = nullptr;
        HMIDIIN in = nullptr;
        return std::make_tuple(midiOutGetNumDevs(), midiInGetNumDevs(), midiOutOpen(&out, 0, 0, 0, CALLBACK_NULL),
                               midiInOpen(&in, 0, 0, 0, CALLBACK_NULL));
    });
    ASSERT_EQ(calls.wait_for(WAIT_LIMIT), std::future_status::ready);
    const auto [outputs, inputs, openOut, openIn] = calls.get();
    EXPECT_EQ(outputs, 0u);
    EXPECT_EQ(inputs, 0u);
    EXPECT_EQ(openOut, MMSYSERR_BADDEVICEID);
    EXPECT_EQ(openIn, MMSYSERR_BADDEVICEID);
    ResetBackends();
}

} // namespace
} // namespace dravo::winmm::test
