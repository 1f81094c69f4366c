// The JACK backend when the server goes away under an update. A process can be a client
// of one JACK server only, so this runs in an executable of its own, on a server of its own.
#include "jack_helpers.h"
#include "jack_peer.h"

#include "platform/winmm/jack/jack_backend.h"
#include "tests/support/private_jack_server.h"

#include <cstdio>
#include <cstdlib>
#include <future>

namespace dravo::winmm::test {
namespace {

TEST(JackServerDeath, PendingSendsComeBackFutureOnesFailInputStops)
{
    if (std::getenv("JACK_DEFAULT_SERVER") == nullptr)
        GTEST_SKIP() << "JACK_DEFAULT_SERVER is not set: no jackd for this run";
    const std::string log = testing::TempDir() + UniqueName("dying") + "-jackd.txt";
    const struct RemoveLog {
        const std::string& path;
        ~RemoveLog() { std::remove(path.c_str()); }
    } removeLog{log};
    dravo::test::CPrivateJackServer server("winmm-dying", log);
    ASSERT_TRUE(server.ready()) << server.attempts();
    const std::unique_ptr<IBackend> backend = MakeJackBackend(server.name());
    UseBackends({backend.get()});
    CallbackRecorder recorder;
    const std::string peerName = UniqueName("peer");
    auto peer = std::make_unique<JackEchoPeer>(peerName, server.name());
    ASSERT_NE(peer->client(), nullptr);
    const Connection connection = ConnectTo(peerName, recorder);
    ASSERT_NE(connection.out, nullptr);
    ASSERT_NE(connection.in, nullptr);
    Header buffer(Bytes(256, 0));
    ASSERT_TRUE(StartWithBuffer(connection.in, buffer));

    std::vector<std::unique_ptr<Header>> pending;
    for (std::uint8_t i = 0; i < 20; ++i) {
        pending.push_back(std::make_unique<Header>(SysExOf(4700, i)));
        ASSERT_EQ(midiOutPrepareHeader(connection.out, &pending.back()->header, sizeof(MIDIHDR)), MMSYSERR_NOERROR);
        ASSERT_EQ(midiOutLongMsg(connection.out, &pending.back()->header, sizeof(MIDIHDR)), MMSYSERR_NOERROR);
    }
    server.Stop();

    // Every queued header comes back, sent or not: no sender waits for ever.
    for (auto& message : pending)
        ASSERT_TRUE(WaitUntil([&] { return message->Done(); }));
    ASSERT_TRUE(WaitUntil([&] { return midiOutShortMsg(connection.out, 0xF8) == MMSYSERR_NODRIVER; }));
    Header later(SysExOf(10));
    EXPECT_EQ(Send(connection.out, later), MMSYSERR_NODRIVER);
    // None of them counts as sent once the device is gone; each is let go of all the same.
    for (auto& message : pending) {
        EXPECT_EQ(midiOutUnprepareHeader(connection.out, &message->header, sizeof(MIDIHDR)), MMSYSERR_NODRIVER);
        EXPECT_EQ(message->Flags() & MHDR_PREPARED, 0u);
    }
    EXPECT_TRUE(WaitUntil([&] {
        midiInStop(connection.in);
        return midiInStart(connection.in) == MMSYSERR_NODRIVER;
    }));

    auto teardown = std::async(std::launch::async, [&] {
        const MMRESULT closeOut = midiOutClose(connection.out);
        midiInReset(connection.in);
        midiInUnprepareHeader(connection.in, &buffer.header, sizeof(MIDIHDR));
        const MMRESULT closeIn = midiInClose(connection.in);
        peer.reset();
        return std::make_pair(closeOut, closeIn);
    });
    ASSERT_EQ(teardown.wait_for(WAIT_LIMIT), std::future_status::ready);
    EXPECT_EQ(teardown.get(), std::make_pair(MMSYSERR_NOERROR, MMSYSERR_NOERROR));
    EXPECT_EQ(midiOutGetNumDevs(), 0u); // the list of a dead server is empty, not stale
    ResetBackends();
}

} // namespace
} // namespace dravo::winmm::test
