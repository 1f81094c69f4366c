// The parts that meet on several threads: the queue between the device's
// callback thread and the timer thread, Stop against a device that keeps
// sending, two senders on one output port, and ticks against Stop. Run under
// TSan as well (the tsan preset).
#include "fake_fixture.h"
#include "midi/dx_min.h"
#include "midi/dx_mout.h"
#include "midi/dx_mtimer.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace dravo::test {
namespace {

using namespace std::chrono_literals;

// Joins a helper thread on every way out of a test.
class Joined {
public:
    template <typename F>
    explicit Joined(F&& body)
        : m_thread(std::forward<F>(body))
    {
    }
    ~Joined() { Join(); }
    void Join()
    {
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    std::thread m_thread;
};

constexpr int MESSAGES = 3000;

// Message `i`: F0, i in two 7-bit bytes, filler derived from i, F7.
std::size_t FillMessage(int i, std::vector<char>& buffer)
{
    const std::size_t length = 5 + static_cast<std::size_t>(i % 50);
    buffer[0] = static_cast<char>(0xF0);
    buffer[1] = static_cast<char>(i & 0x7F);
    buffer[2] = static_cast<char>((i >> 7) & 0x7F);
    for (std::size_t k = 3; k + 1 < length; ++k)
        buffer[k] = static_cast<char>((static_cast<std::size_t>(i) + k) & 0x7F);
    buffer[length - 1] = static_cast<char>(0xF7);
    return length;
}

bool IsMessage(int i, std::span<const std::uint8_t> got)
{
    std::vector<char> expected(64);
    const std::size_t length = FillMessage(i, expected);
    return got.size() == length && std::equal(got.begin(), got.end(), expected.begin(),
                                              [](std::uint8_t a, char b) { return a == static_cast<std::uint8_t>(b); });
}

class MidiThreads : public FakePlatform {};

TEST_F(MidiThreads, QueueKeepsEveryMessageWholeAndInOrderBetweenProducerAndConsumer)
{
    CDxMIn in;
    Joined producer([&in] {
        std::vector<char> buffer(64);
        MIDIHDR header{};
        for (int i = 0; i < MESSAGES; ++i) {
            header.lpData = buffer.data();
            header.dwBufferLength = static_cast<DWORD>(buffer.size());
            header.dwBytesRecorded = static_cast<DWORD>(FillMessage(i, buffer));
            header.dwFlags = MHDR_DONE;
            // No device behind a null handle: the fake keeps no pointer to this header.
            CDxMIn::MidiInCallback(nullptr, MIM_LONGDATA, reinterpret_cast<DWORD_PTR>(&in),
                                   reinterpret_cast<DWORD_PTR>(&header), 0);
            const auto note = static_cast<DWORD_PTR>(0x90 | (i & 0x7F) << 8 | ((i >> 7) & 0x7F) << 16);
            CDxMIn::MidiInCallback(nullptr, MIM_DATA, reinterpret_cast<DWORD_PTR>(&in), note, 0);
        }
    });

    int received = 0;
    int broken = 0;
    int badShort = 0;
    const bool all = WaitUntil(
        [&] {
            for (auto front = in.Front(); front.data() != nullptr; front = in.Front()) {
                if (!IsMessage(received, front))
                    ++broken;
                in.PopFront();
                ++received;
            }
            // The ring may be lapped; every entry read must still be one whole message.
            std::array<std::uint8_t, 3> note{};
            while (in.ReadShort(note) == 3) {
                if (note[0] != 0x90 || (note[1] | note[2] << 7) >= MESSAGES)
                    ++badShort;
            }
            return received >= MESSAGES;
        },
        30s);
    producer.Join();
    EXPECT_TRUE(all);
    EXPECT_EQ(received, MESSAGES);
    EXPECT_EQ(broken, 0);
    EXPECT_EQ(badShort, 0);
}

// A device thread keeps handing the buffer back while the window thread stops
// the port and a consumer empties the queue. Each Stop must find the buffer
// back with the port: unprepared and closed, then released.
TEST_F(MidiThreads, StopWhileTheDeviceKeepsSending)
{
    CDxMIn in;
    std::atomic<bool> consuming{true};
    std::atomic<int> taken{0};
    Joined consumer([&] {
        while (consuming.load()) {
            if (in.Front().data() != nullptr) {
                in.PopFront();
                taken.fetch_add(1);
            } else {
                std::this_thread::yield();
            }
        }
    });

    std::vector<std::uint8_t> message(100, 0x11);
    message.front() = 0xF0;
    message.back() = 0xF7;
    int cycles = 0;
    for (; cycles < 30; ++cycles) {
        if (in.Start() != 1)
            break;
        fake::StartInputFeed(message);
        const bool fed = WaitUntil([] { return fake::FeedDeliveries() >= 5; });
        in.Stop();
        if (!fed || fake::LiveBlocks() != 0 || fake::InHandle() != nullptr)
            break;
    }
    EXPECT_EQ(cycles, 30);
    EXPECT_EQ(fake::LiveBlocks(), 0u);
    EXPECT_EQ(fake::InHandle(), nullptr);
    consuming.store(false);
    consumer.Join();
    EXPECT_GE(taken.load(), 5 * 30);
}

// The update worker and the timer thread send on the same port while the
// window thread closes it.
TEST_F(MidiThreads, TwoSendersOnOnePortEachGetTheirOwnHeaderBack)
{
    fake::SetCompletion(fake::Completion::AfterMs, 3);
    CDxMOut out;
    ASSERT_EQ(out.Open(0), 1);
    std::atomic<int> sent{0};
    std::atomic<int> closedSends{0};
    std::atomic<bool> closed{false};
    auto sender = [&](std::uint8_t tag) {
        for (int i = 0; i < 300; ++i) {
            std::array<std::uint8_t, 7> bytes{0xF0, 0x52, 0x00, 0x64, tag, static_cast<std::uint8_t>(i & 0x7F), 0xF7};
            MIDIHDR header{};
            header.lpData = reinterpret_cast<LPSTR>(bytes.data());
            header.dwBufferLength = static_cast<DWORD>(bytes.size());
            const bool afterClose = closed.load();
            const int result = out.SendLong(&header);
            if (result == 1)
                sent.fetch_add(1);
            if (afterClose && result != 0)
                closedSends.fetch_add(1);
        }
    };
    {
        Joined worker([&] { sender(1); });
        Joined timer([&] { sender(2); });
        WaitUntil([&] { return sent.load() >= 100; });
        out.Close();
        closed.store(true);
    }
    EXPECT_GE(sent.load(), 100);
    EXPECT_EQ(closedSends.load(), 0);
    EXPECT_EQ(fake::OutHeadersHeld(), 0u);
    // Every header handed to the device was unprepared once, after the device let go.
    EXPECT_EQ(fake::Count("midiOutLongMsg"), fake::Count("midiOutUnprepareHeader"));
}

struct TickProbe {
    std::atomic<int> ticks{0};
    std::atomic<bool> inTick{false};
    std::atomic<int> overlaps{0};
};

void CALLBACK ProbeTick(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR)
{
    auto* probe = reinterpret_cast<TickProbe*>(user);
    if (probe->inTick.exchange(true))
        probe->overlaps.fetch_add(1);
    probe->ticks.fetch_add(1);
    // A tick that takes a while, like one that sends an answer and waits for it.
    std::this_thread::sleep_for(300us);
    probe->inTick.store(false);
}

TEST_F(MidiThreads, NoTickRunsOnceStopOrDestructionHasReturned)
{
    fake::SetTickThreads(true);
    TickProbe probe;
    {
        CDxMTimer timer;
        ASSERT_NE(timer.Start(1, &ProbeTick, reinterpret_cast<DWORD_PTR>(&probe)), 0u);
        ASSERT_TRUE(WaitUntil([&] { return probe.ticks.load() >= 3; }));
        timer.Stop();
        EXPECT_FALSE(probe.inTick.load());
        EXPECT_EQ(fake::TickThreadsAlive(), 0u);

        const int atStop = probe.ticks.load();
        ASSERT_NE(timer.Start(1, &ProbeTick, reinterpret_cast<DWORD_PTR>(&probe)), 0u);
        ASSERT_TRUE(WaitUntil([&] { return probe.ticks.load() >= atStop + 3; }));
    }
    EXPECT_FALSE(probe.inTick.load());
    EXPECT_EQ(fake::TickThreadsAlive(), 0u);
    EXPECT_EQ(probe.overlaps.load(), 0);
}

class ProbeTimer final : public CDxMTimer {
public:
    ~ProbeTimer() { Stop(); }
    void OnTimer() override { ProbeTick(0, 0, reinterpret_cast<DWORD_PTR>(&m_probe), 0, 0); }
    TickProbe m_probe;
};

TEST_F(MidiThreads, NoOnTimerRunsOnceADerivedTimerIsDestroyed)
{
    fake::SetTickThreads(true);
    {
        ProbeTimer timer;
        ASSERT_NE(timer.Start(1, nullptr, 0), 0u);
        ASSERT_TRUE(WaitUntil([&] { return timer.m_probe.ticks.load() >= 3; }));
    }
    EXPECT_EQ(fake::TickThreadsAlive(), 0u);
}

} // namespace
} // namespace dravo::test
