// What the ALSA backend asks of alsa-lib when a device closes, with a stand-in for
// alsa-lib's rawmidi calls, and that no message of alsa-lib's reaches stderr.
#include "platform/winmm/alsa/alsa_backend.h"
#include "platform/winmm/alsa/alsa_midi_in.h"
#include "platform/winmm/alsa/alsa_midi_out.h"
#include "platform/winmm/alsa/alsa_rawmidi_io.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace dravo::winmm::test {
namespace {

// Every drop and close the stand-in was asked for, in order; the reader thread
// reads and polls beside the test's thread.
class CallLog {
public:
    static void Add(const char* call)
    {
        std::lock_guard lock(s_mutex);
        s_calls.emplace_back(call);
    }
    static std::vector<std::string> Take()
    {
        std::lock_guard lock(s_mutex);
        return std::exchange(s_calls, {});
    }

private:
    static inline std::mutex s_mutex;
    static inline std::vector<std::string> s_calls;
};

constexpr size_t FAKE_BUFFER_BYTES = 16 * 1024;

// A device that takes every byte at once and never has any to read.
const AlsaRawMidiCalls FAKE_CALLS{
    [](snd_rawmidi_t*, void*, size_t) -> ssize_t { return -EAGAIN; },
    [](snd_rawmidi_t*, const void*, size_t size) -> ssize_t { return static_cast<ssize_t>(size); },
    [](snd_rawmidi_t*) { return 0; },
    [](snd_rawmidi_t*, pollfd*, unsigned) { return 0; },
    [](snd_rawmidi_t*) {
        CallLog::Add("drop");
        return 0;
    },
    [](snd_rawmidi_t*) {
        CallLog::Add("close");
        return 0;
    },
    [](snd_rawmidi_t*, size_t) { return 0; },
    [](snd_rawmidi_t*) { return FAKE_BUFFER_BYTES; },
    [](snd_rawmidi_t*, size_t& room) {
        room = FAKE_BUFFER_BYTES;
        return 0;
    },
};

// Never looked into: the stand-in calls take it as a plain token.
snd_rawmidi_t* FakeHandle()
{
    static int token = 0;
    return reinterpret_cast<snd_rawmidi_t*>(&token);
}

class NullSink final : public IInputSink {
public:
    void PushBytes(std::span<const std::uint8_t>) noexcept override {}
    void DeviceLost() noexcept override {}
};

// The kernel drops output only; a drop on an input handle fails with EINVAL and
// alsa-lib prints that failure on every close.
TEST(AlsaClose, OnlyAnOutputHandleIsDroppedAndEveryHandleIsClosedOnce)
{
    struct Case {
        const char* what;
        std::function<void()> use;
        std::vector<std::string> calls;
    };
    const std::atomic<bool> keepGoing{false};
    const std::atomic<bool> cancelled{true};
    const std::vector<std::uint8_t> message{0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7};
    const Case cases[] = {
        {"an input opened and closed",
         [] {
             NullSink sink;
             AlsaMidiIn in(MakeAlsaRawMidiIo(FakeHandle(), RawMidiStream::Input, FAKE_CALLS), sink);
         },
         {"close"}},
        {"an input asked to drop, then closed",
         [] { MakeAlsaRawMidiIo(FakeHandle(), RawMidiStream::Input, FAKE_CALLS)->Drop(); },
         {"close"}},
        {"an output that sent a message, then closed",
         [&] {
             AlsaMidiOut out(MakeAlsaRawMidiIo(FakeHandle(), RawMidiStream::Output, FAKE_CALLS));
             EXPECT_EQ(out.Write(message, keepGoing), MMSYSERR_NOERROR);
         },
         {"drop", "close"}},
        {"an output whose send was cancelled, then closed",
         [&] {
             AlsaMidiOut out(MakeAlsaRawMidiIo(FakeHandle(), RawMidiStream::Output, FAKE_CALLS));
             EXPECT_EQ(out.Write(message, cancelled), MIDIERR_NOTREADY);
         },
         {"drop", "drop", "close"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CallLog::Take();
        c.use();
        EXPECT_EQ(CallLog::Take(), c.calls);
    }
}

class NoCards final : public IRawMidiCatalog {
public:
    std::vector<RawMidiCard> Cards(Direction) override { return {}; }
};

// A name alsa-lib does not know: it reports that on its error handler.
void OpenUnknownDevice()
{
    snd_rawmidi_t* input = nullptr;
    if (snd_rawmidi_open(&input, nullptr, "lumora-no-such-device", SND_RAWMIDI_NONBLOCK) == 0)
        snd_rawmidi_close(input);
}

// Each case runs in a process of its own, so alsa-lib's handler is as a fresh
// program finds it. The first shows that the probe makes alsa-lib print.
TEST(AlsaMessages, NoneReachesStderrOnceTheBackendExists)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    using testing::HasSubstr;
    using testing::Not;
#ifdef NDEBUG
    const testing::Matcher<const std::string&> quiet = testing::IsEmpty();
#else
    const testing::Matcher<const std::string&> quiet = testing::AllOf(Not(HasSubstr("ALSA lib")), HasSubstr("alsa: "));
#endif
    struct Case {
        const char* what;
        std::function<void()> first;
        testing::Matcher<const std::string&> stderrText;
    };
    const Case cases[] = {
        {"alsa-lib as it comes", [] {}, HasSubstr("ALSA lib")},
        {"after the backend was made",
         [] {
             static NoCards cards;
             static AlsaBackendImpl backend(cards, {});
         },
         quiet},
        {"after the system's cards were listed", [] { AlsaRawMidiCatalog().Cards(Direction::Output); }, quiet},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EXIT(
            {
                c.first();
                OpenUnknownDevice();
                std::fflush(stderr);
                std::_Exit(0);
            },
            testing::ExitedWithCode(0), c.stderrText);
    }
}

} // namespace
} // namespace dravo::winmm::test
