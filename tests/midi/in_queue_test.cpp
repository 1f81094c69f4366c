/*
 * Tests the input port's two receive paths against the fake platform. Long messages that the fake
 * delivers through the port's callback become queue entries, read with Front and removed with
 * PopFront. Short messages land in a separate ring that is read with ReadShort. The fixture starts
 * the port in SetUp, so each test begins with BUFFERS buffers handed to the device. The helpers
 * Drain and Since compare what was queued, and which platform calls were logged after a mark,
 * against the expected result.
 */
#include "fake_fixture.h"
#include "midi/dx_min.h"

#include <array>
#include <vector>

namespace dravo::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// F0, `length` - 2 data bytes counting up from `seed`, F7.
Bytes SysEx(std::size_t length, std::uint8_t seed = 0)
{
    Bytes message(length);
    for (std::size_t i = 0; i < length; ++i)
        message[i] = static_cast<std::uint8_t>((seed + i) & 0x7F);
    message.front() = 0xF0;
    message.back() = 0xF7;
    return message;
}

// One test sends exactly this many messages, to use every buffer before any is queued again. The
// destruction test counts live blocks in multiples of it.
constexpr std::size_t BUFFERS = CDxMIn::BUFFER_COUNT;

class MidiInQueue : public FakePlatform {
protected:
    // A port that fails to start aborts the test here, so each test body can assume the port is
    // open and its buffers are queued.
    void SetUp() override { ASSERT_EQ(m_in.Start(), 1); }

    Bytes FrontBytes()
    {
        const auto front = m_in.Front();
        return {front.begin(), front.end()};
    }

    // Takes every queued message, oldest first.
    std::vector<Bytes> Drain()
    {
        std::vector<Bytes> messages;
        // The loop ends when Front reports a null data pointer, which is how the port signals an
        // empty queue. The bytes are copied out before PopFront removes the entry.
        for (auto front = m_in.Front(); front.data() != nullptr; front = m_in.Front()) {
            messages.emplace_back(front.begin(), front.end());
            m_in.PopFront();
        }
        return messages;
    }

    // Calls made since `mark` entries of the log.
    static Names Since(std::size_t mark)
    {
        const auto names = fake::Names();
        // `mark` is a log length taken earlier, so the result holds only calls logged after it.
        return {names.begin() + static_cast<std::ptrdiff_t>(mark), names.end()};
    }

    CDxMIn m_in;
};

TEST_F(MidiInQueue, SevenByteMessageGivesOneEntryAndTheBufferGoesBack)
{
    const Bytes message{0xF0, 0x52, 0x00, 0x64, 0x00, 0x00, 0xF7};
    const auto mark = fake::Names().size();
    ASSERT_EQ(fake::DeliverLong(message), 1);
    const auto front = m_in.Front();
    ASSERT_EQ(front.size(), 7u);
    EXPECT_EQ(Bytes(front.begin(), front.end()), message);
    // A handed-back buffer that held data is prepared and added again right away, and nothing else
    // is called.
    EXPECT_EQ(Since(mark), (Names{"midiInPrepareHeader", "midiInAddBuffer"}));
    // The buffer goes back to the same handle that Start opened.
    EXPECT_EQ(fake::CallsNamed("midiInAddBuffer").back().args[0], fake::Opened().at(0));
    EXPECT_EQ(fake::InBuffersQueued(), BUFFERS);

    // The tests only check that PopFront returns 0, both with an entry present and on an empty
    // queue.
    EXPECT_EQ(m_in.PopFront(), 0);
    EXPECT_EQ(m_in.Front().data(), nullptr);
    EXPECT_EQ(m_in.Front().size(), 0u);
    // A second PopFront on the now empty queue still returns 0.
    EXPECT_EQ(m_in.PopFront(), 0);
}

TEST_F(MidiInQueue, MessagesAreGivenInArrivalOrder)
{
    const Bytes first = SysEx(6, 1);
    const Bytes second = SysEx(15, 40);
    const Bytes third = SysEx(2);
    ASSERT_EQ(fake::DeliverLong(first), 1);
    ASSERT_EQ(fake::DeliverLong(second), 1);
    ASSERT_EQ(fake::DeliverLong(third), 1);
    EXPECT_EQ(Drain(), (std::vector<Bytes>{first, second, third}));
}

// A device fills the next buffer while the callback for the last one has not
// run yet, so that buffer is not queued again: each message still finds one,
// and all are given in order with their arrival numbers.
TEST_F(MidiInQueue, MessagesBackToBackBeforeAnyBufferIsQueuedAgainAreAllReceived)
{
    // The run with 2 messages covers a short burst. The run with BUFFERS messages has every buffer
    // filled before any callback queues one again.
    for (const std::size_t count : {std::size_t{2}, BUFFERS}) {
        SCOPED_TRACE(count);
        const std::uint64_t before = m_in.ArrivalCount();
        std::vector<Bytes> messages;
        for (std::size_t i = 0; i < count; ++i)
            messages.push_back(SysEx(7 + i, static_cast<std::uint8_t>(i * 10)));
        ASSERT_EQ(fake::DeliverBackToBack(messages), count);
        EXPECT_EQ(m_in.ArrivalCount(), before + count);
        for (std::size_t i = 0; i < count; ++i) {
            // Arrival numbers continue across both runs. Each message's number is one past the
            // count taken before its burst, so the first gets before + 1.
            EXPECT_EQ(m_in.FrontArrival(), before + 1 + i);
            EXPECT_EQ(FrontBytes(), messages[i]);
            m_in.PopFront();
        }
        EXPECT_EQ(m_in.Front().data(), nullptr);
        EXPECT_EQ(fake::InBuffersQueued(), BUFFERS) << "every buffer is back at the device";
    }
}

TEST_F(MidiInQueue, MessageLongerThanTheBufferArrivesInSeveralEntries)
{
    struct Case {
        std::size_t length;
        std::vector<std::size_t> entries;
    };
    // Each entry holds at most 8192 bytes, so a longer message is split into full entries followed
    // by the remainder. For example, 20000 is 8192 + 8192 + 3616.
    const Case cases[] = {
        {8192, {8192}},
        {8193, {8192, 1}},
        {8292, {8192, 100}},
        {20000, {8192, 8192, 3616}},
    };
    for (const Case& c : cases) {
        const Bytes message = SysEx(c.length, 3);
        EXPECT_EQ(fake::DeliverLong(message), static_cast<int>(c.entries.size())) << c.length;
        const auto entries = Drain();
        ASSERT_EQ(entries.size(), c.entries.size()) << c.length;
        std::size_t offset = 0;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            ASSERT_EQ(entries[i].size(), c.entries[i]) << c.length << " entry " << i;
            EXPECT_TRUE(std::equal(entries[i].begin(), entries[i].end(),
                                   message.begin() + static_cast<std::ptrdiff_t>(offset)))
                << c.length << " entry " << i;
            offset += entries[i].size();
        }
        // Only the first entry starts with F0. Later entries carry the following bytes as they
        // are, and the offset check above confirms that nothing is lost or repeated.
        EXPECT_EQ(entries.front().front(), 0xF0) << c.length;
        EXPECT_EQ(fake::InBuffersQueued(), BUFFERS) << c.length;
    }
}

TEST_F(MidiInQueue, EmptyBufferHandedBackByAResetAddsNothingAndStaysWithThePort)
{
    const auto mark = fake::Names().size();
    // The reset returns buffers with nothing recorded. No entry appears, no prepare or add
    // follows, and the queued count drops to 0.
    ASSERT_EQ(midiInReset(fake::InHandle()), MMSYSERR_NOERROR);
    EXPECT_EQ(m_in.Front().data(), nullptr);
    EXPECT_EQ(Since(mark), (Names{"midiInReset"}));
    EXPECT_EQ(fake::InBuffersQueued(), 0u);
}

TEST_F(MidiInQueue, GarbledMessageIsDroppedButReceptionGoesOn)
{
    const auto mark = fake::Names().size();
    // The fake hands back a buffer marked as an error. The data is not queued, but the buffer is
    // still prepared and added again.
    ASSERT_EQ(fake::DeliverLongError(Bytes{0xF0, 0x52, 0x00, 0x64}), 1);
    EXPECT_EQ(m_in.Front().data(), nullptr);
    EXPECT_EQ(Since(mark), (Names{"midiInPrepareHeader", "midiInAddBuffer"}));
    ASSERT_EQ(fake::InBuffersQueued(), BUFFERS);

    const Bytes next = SysEx(7, 9);
    // A message arriving after the error is received normally.
    ASSERT_EQ(fake::DeliverLong(next), 1);
    EXPECT_EQ(Drain(), (std::vector<Bytes>{next}));
}

// The header comes from the driver: what it claims is checked before use.
TEST_F(MidiInQueue, HandBackIsTakenOnlyWithinWhatTheHeaderHolds)
{
    std::array<char, 16> buffer{};
    buffer[0] = static_cast<char>(0xF0);
    struct Case {
        const char* what;
        DWORD flags;
        DWORD recorded;
        // Entry size 16 in the last case shows the recorded count clamped to dwBufferLength.
        std::size_t entry; // 0: nothing queued
        bool requeued;
    };
    const Case cases[] = {
        {"not done", 0, 5, 0, false},
        {"nothing recorded", MHDR_DONE, 0, 0, false},
        {"count within the buffer", MHDR_DONE, 5, 5, true},
        {"count beyond the buffer", MHDR_DONE, 1000, 16, true},
    };
    for (const Case& c : cases) {
        MIDIHDR header{};
        header.lpData = buffer.data();
        header.dwBufferLength = static_cast<DWORD>(buffer.size());
        header.dwBytesRecorded = c.recorded;
        header.dwFlags = c.flags;
        // The add count is taken before each case, so only the callback's own requeue is measured.
        const auto adds = fake::Count("midiInAddBuffer");
        // No device behind the handle: the fake logs the hand-back but keeps no
        // pointer to this stack header.
        CDxMIn::MidiInCallback(nullptr, MIM_LONGDATA, reinterpret_cast<DWORD_PTR>(&m_in),
                               reinterpret_cast<DWORD_PTR>(&header), 0);
        const auto entries = Drain();
        EXPECT_EQ(entries.size(), c.entry == 0 ? 0u : 1u) << c.what;
        if (!entries.empty()) {
            EXPECT_EQ(entries[0].size(), c.entry) << c.what;
        }
        EXPECT_EQ(fake::Count("midiInAddBuffer") - adds, c.requeued ? 1u : 0u) << c.what;
    }
    // A null header, and then a null instance, are both ignored and queue nothing.
    CDxMIn::MidiInCallback(nullptr, MIM_LONGDATA, reinterpret_cast<DWORD_PTR>(&m_in), 0, 0);
    CDxMIn::MidiInCallback(nullptr, MIM_LONGDATA, 0, 0, 0);
    EXPECT_EQ(m_in.Front().data(), nullptr);
}

TEST_F(MidiInQueue, MessagesQueuedBeforeStopAreStillGivenAfterwards)
{
    const Bytes first = SysEx(7, 1);
    const Bytes second = SysEx(9, 2);
    ASSERT_EQ(fake::DeliverLong(first), 1);
    ASSERT_EQ(fake::DeliverLong(second), 1);
    // Stop leaves entries already queued in place.
    m_in.Stop();
    EXPECT_EQ(Drain(), (std::vector<Bytes>{first, second}));
}

TEST_F(MidiInQueue, MessageCutOffByStopIsQueuedButTheBufferNotHandedBack)
{
    const Bytes cut{0xF0, 0x52, 0x00};
    // On reset, the fake returns a buffer holding these cut-off bytes.
    fake::SetResetBytes(cut);
    const auto mark = fake::Names().size();
    m_in.Stop();
    // Stop calls stop, then reset, unprepares each buffer, and closes. No buffer is added again
    // after the reset.
    EXPECT_EQ(Since(mark), Concat(Concat({"midiInStop", "midiInReset"}, Repeat({"midiInUnprepareHeader"}, BUFFERS)),
                                  {"midiInClose"}));
    EXPECT_EQ(Drain(), (std::vector<Bytes>{cut}));
    // Every header and buffer has been freed by the time Stop returns.
    EXPECT_EQ(fake::LiveBlocks(), 0u);
}

TEST_F(MidiInQueue, RestartKeepsTheQueue)
{
    const Bytes before = SysEx(7, 1);
    const Bytes after = SysEx(8, 2);
    ASSERT_EQ(fake::DeliverLong(before), 1);
    m_in.Stop();
    // Start reopens the port without clearing entries queued before Stop.
    ASSERT_EQ(m_in.Start(), 1);
    ASSERT_EQ(fake::DeliverLong(after), 1);
    EXPECT_EQ(Drain(), (std::vector<Bytes>{before, after}));
}

TEST_F(MidiInQueue, DestructionFreesEveryEntry)
{
    // ASan's leak check sees entries left behind.
    auto port = std::make_unique<CDxMIn>();
    ASSERT_EQ(port->Start(), 1);
    for (std::uint8_t i = 0; i < 3; ++i)
        ASSERT_EQ(fake::DeliverLong(SysEx(7 + i, i)), 1);
    ASSERT_EQ(port->Front().size(), 7u);
    port.reset();
    // Each started port holds one header and one buffer per slot, so 2 * BUFFERS blocks belong to
    // the fixture's port, and the destroyed port's entries are gone.
    EXPECT_EQ(fake::LiveBlocks(), 2 * BUFFERS); // only the fixture port's headers and buffers
}

TEST_F(MidiInQueue, ShortMessagesGoIntoTheRing)
{
    struct Case {
        const char* what;
        DWORD message;
        std::size_t maxLength;
        int result;
        std::array<std::uint8_t, 4> dest; // with the untouched 0xEE sentinels
    };
    // The low byte of the parameter is the status byte, followed by two data bytes. So 0x643C90
    // gives 90 3C 64, a shorter span truncates the copy, and the top byte is never copied.
    const Case cases[] = {
        {"Note On, room for 3", 0x643C90, 3, 3, {0x90, 0x3C, 0x64, 0xEE}},
        {"Note On, room for 2", 0x643C90, 2, 2, {0x90, 0x3C, 0xEE, 0xEE}},
        {"room for 4 still gives 3", 0x643C90, 4, 3, {0x90, 0x3C, 0x64, 0xEE}},
        {"top byte of the parameter ignored", 0xAB643C90, 3, 3, {0x90, 0x3C, 0x64, 0xEE}},
        {"a real-time byte counts 3", 0xF8, 3, 3, {0xF8, 0x00, 0x00, 0xEE}},
    };
    for (const Case& c : cases) {
        fake::DeliverShort(c.message);
        std::array<std::uint8_t, 4> dest;
        dest.fill(0xEE);
        EXPECT_EQ(m_in.ReadShort(std::span(dest.data(), c.maxLength)), c.result) << c.what;
        EXPECT_EQ(dest, c.dest) << c.what;
        // The entry is used up, also when fewer than its bytes were copied.
        EXPECT_EQ(m_in.ReadShort(dest), 0) << c.what;
    }
}

TEST_F(MidiInQueue, RingGivesShortMessagesInOrderAndReadsEmptyWhenTheWriterLapsIt)
{
    std::array<std::uint8_t, 3> dest{};
    EXPECT_EQ(m_in.ReadShort(dest), 0);

    for (DWORD i = 0; i < 3; ++i)
        fake::DeliverShort(0x000090 | (i << 8));
    for (std::uint8_t i = 0; i < 3; ++i) {
        ASSERT_EQ(m_in.ReadShort(dest), 3);
        EXPECT_EQ(dest[1], i);
    }

    for (DWORD i = 0; i < 32; ++i)
        fake::DeliverShort(0x0080 | (i << 8));
    EXPECT_EQ(m_in.ReadShort(dest), 0);

    // One more: the writer is one past the reader, whose entry now holds the newest.
    fake::DeliverShort(0x7F2080);
    ASSERT_EQ(m_in.ReadShort(dest), 3);
    EXPECT_EQ(dest, (std::array<std::uint8_t, 3>{0x80, 0x20, 0x7F}));
    EXPECT_EQ(m_in.ReadShort(dest), 0);
}

TEST_F(MidiInQueue, ShortMessagesDoNotTouchTheQueue)
{
    fake::DeliverShort(0x643C90);
    EXPECT_EQ(m_in.Front().data(), nullptr);
    // Only the BUFFERS adds made by Start appear, so a short message neither queues an entry nor
    // requeues a buffer.
    EXPECT_EQ(fake::Count("midiInAddBuffer"), BUFFERS); // Start's own
}

} // namespace
} // namespace dravo::test
