/*
 * Drives the MIDI output calls against a FakeDevices fixture, whose m_fake member adds, stalls,
 * removes and inspects devices by name. Each test registers devices on m_fake, opens one by id,
 * and then checks two things: the MMRESULT of every call and the MHDR flags left on the caller's
 * MIDIHDR. A long message follows a fixed cycle: prepare, send, wait until done, unprepare. The
 * tests pin what each call returns when that order is broken, when writes are held, when a reset
 * or device removal comes in between, and when two threads send at once. The output and input open
 * calls share the last-open state from last_open.h.
 */
#include "fake_fixture.h"
#include "platform/winmm/calls/last_open.h"

#include <atomic>
#include <cstring>
#include <mutex>

namespace dravo::winmm::test {
namespace {

// Adds two helpers so tests need not repeat the open and send sequences; m_fake and WaitUntil come
// from FakeDevices.
class MidiOut : public FakeDevices {
protected:
    // Adds an output and opens the highest output id. That is the new device only while it is the
    // last output in the list. A refused open is recorded as a test failure, but the helper still
    // returns whatever handle the call left.
    HMIDIOUT Open(const std::string& name)
    {
        m_fake.AddOutput(name);
        HMIDIOUT handle = nullptr;
        // CALLBACK_NULL with a zero callback and instance asks for no notifications; the callback
        // test opens the device directly instead.
        EXPECT_EQ(midiOutOpen(&handle, midiOutGetNumDevs() - 1, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
        return handle;
    }

    // What the output port does: prepare, queue, wait for MHDR_DONE (bounded), unprepare.
    static MMRESULT SendAndWait(HMIDIOUT handle, Header& message)
    {
        // Each stage returns the first nonzero MMRESULT it meets, so the caller can tell which
        // stage failed.
        if (const MMRESULT rc = midiOutPrepareHeader(handle, &message.header, sizeof(MIDIHDR)); rc != 0)
            return rc;
        if (const MMRESULT rc = midiOutLongMsg(handle, &message.header, sizeof(MIDIHDR)); rc != 0)
            return rc;
        // A timeout is reported as MMSYSERR_ERROR and the header is not unprepared, so it stays
        // prepared.
        if (!WaitUntil([&] { return message.Done(); }))
            return MMSYSERR_ERROR;
        return midiOutUnprepareHeader(handle, &message.header, sizeof(MIDIHDR));
    }
};

TEST_F(MidiOut, ListsOutputsWithNamesAtMostThirtyOneCharacters)
{
    // The input-only device must not be counted. The three outputs are the plain output, the
    // loopback (which also shows up as an output) and the long-named one.
    m_fake.AddInput("input only");
    m_fake.AddOutput("Lumora");
    // The loopback repeats an existing name, so its caps name is numbered as the second copy.
    m_fake.AddLoopback("Lumora");
    // Forty characters is past the 31-character limit, so the caps name keeps only the first 31
    // bytes.
    const std::string longName(40, 'n');
    m_fake.AddOutput(longName);
    ASSERT_EQ(midiOutGetNumDevs(), 3u);

    const char* expected[] = {"Lumora", "Lumora (2)", "nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn"};
    for (UINT id = 0; id < 3; ++id) {
        MIDIOUTCAPSA caps;
        // The 0xAA fill means the terminator that EXPECT_STREQ relies on has to be written by the
        // call itself.
        std::memset(&caps, 0xAA, sizeof caps);
        ASSERT_EQ(midiOutGetDevCapsA(id, &caps, sizeof caps), MMSYSERR_NOERROR);
        EXPECT_STREQ(caps.szPname, expected[id]);
        EXPECT_EQ(caps.wTechnology, MOD_MIDIPORT);
    }
    MIDIOUTCAPSA caps{};
    // Id 3 is one past the last of the three outputs.
    EXPECT_EQ(midiOutGetDevCapsA(3, &caps, sizeof caps), MMSYSERR_BADDEVICEID);
    EXPECT_EQ(midiOutGetDevCapsA(0, nullptr, sizeof caps), MMSYSERR_INVALPARAM);
}

TEST_F(MidiOut, CapsCopyStopsAtTheCallersSize)
{
    m_fake.AddOutput("Lumora");
    MIDIOUTCAPSA caps;
    std::memset(&caps, 0xAA, sizeof caps);
    // The size covers every field before szPname plus 3 name bytes, so only "Lum" fits. Byte 3
    // keeping 0xAA shows that nothing past the caller's size was written, not even a terminator.
    const UINT size = offsetof(MIDIOUTCAPSA, szPname) + 3;
    ASSERT_EQ(midiOutGetDevCapsA(0, &caps, size), MMSYSERR_NOERROR);
    EXPECT_EQ(std::memcmp(caps.szPname, "Lum", 3), 0);
    EXPECT_EQ(static_cast<unsigned char>(caps.szPname[3]), 0xAA);
}

TEST_F(MidiOut, OpenRefusalsLeaveNoHandle)
{
    m_fake.AddOutput("Lumora");
    struct Refusal {
        UINT id;
        DWORD flags;
        MMRESULT expected;
    };
    // Each refusal names the id and callback kind, plus the code that must come back.
    const Refusal refusals[] = {
        {1, CALLBACK_NULL, MMSYSERR_BADDEVICEID},
        {MIDI_MAPPER, CALLBACK_NULL, MMSYSERR_BADDEVICEID}, // no mapper on this platform
        {0, CALLBACK_FUNCTION, MMSYSERR_INVALPARAM},        // a function kind with no function
        {0, CALLBACK_WINDOW, MMSYSERR_INVALFLAG},
        {0, CALLBACK_EVENT, MMSYSERR_INVALFLAG},
    };
    for (const Refusal& refusal : refusals) {
        // The handle starts non-null so the next check proves every refusal clears it.
        HMIDIOUT handle = reinterpret_cast<HMIDIOUT>(0x1234);
        EXPECT_EQ(midiOutOpen(&handle, refusal.id, 0, 0, refusal.flags), refusal.expected) << refusal.id;
        EXPECT_EQ(handle, nullptr);
    }
    // A null handle pointer is refused before the id is even looked at.
    EXPECT_EQ(midiOutOpen(nullptr, 0, 0, 0, CALLBACK_NULL), MMSYSERR_INVALPARAM);
}

TEST_F(MidiOut, ADeviceHeldElsewhereIsAllocatedAndTheLastOpenSaysSo)
{
    m_fake.AddLoopback("Lumora");
    // The fake's open for this device now fails as if another program held it.
    m_fake.SetOpenResult("Lumora", MMSYSERR_ALLOCATED);
    HMIDIOUT out = nullptr;
    HMIDIIN in = nullptr;
    EXPECT_EQ(midiOutOpen(&out, 0, 0, 0, CALLBACK_NULL), MMSYSERR_ALLOCATED);
    EXPECT_EQ(out, nullptr);
    // Only an ALLOCATED result sets this flag; the next open with a bad id clears it again.
    EXPECT_TRUE(LastOpenFoundDeviceHeld());
    // Any other outcome replaces it, success included, and so does the input side.
    EXPECT_EQ(midiOutOpen(&out, 7, 0, 0, CALLBACK_NULL), MMSYSERR_BADDEVICEID);
    EXPECT_FALSE(LastOpenFoundDeviceHeld());
    EXPECT_EQ(LastOpenResult(), MMSYSERR_BADDEVICEID);
    // Id 0 on the input side is the loopback's input. Its ALLOCATED result sets the same shared
    // flag, so both directions write one last-open record.
    EXPECT_EQ(midiInOpen(&in, 0, 0, 0, CALLBACK_NULL), MMSYSERR_ALLOCATED);
    EXPECT_TRUE(LastOpenFoundDeviceHeld());
    m_fake.SetOpenResult("Lumora", MMSYSERR_NOERROR);
    // A successful open also replaces the record: the result reads NOERROR and the held flag is
    // cleared.
    ASSERT_EQ(midiOutOpen(&out, 0, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    EXPECT_EQ(LastOpenResult(), MMSYSERR_NOERROR);
    EXPECT_FALSE(LastOpenFoundDeviceHeld());
    EXPECT_EQ(midiOutClose(out), MMSYSERR_NOERROR);
}

TEST_F(MidiOut, EveryCallOnAClosedOrUnknownHandleIsInvalHandle)
{
    const HMIDIOUT handle = Open("Lumora");
    ASSERT_EQ(midiOutClose(handle), MMSYSERR_NOERROR);
    Header message(SysExOf(8));
    // Checks three stale handles: one already closed, null, and a value that no open ever
    // returned.
    for (const HMIDIOUT stale : {handle, static_cast<HMIDIOUT>(nullptr), reinterpret_cast<HMIDIOUT>(0x77)}) {
        EXPECT_EQ(midiOutClose(stale), MMSYSERR_INVALHANDLE);
        EXPECT_EQ(midiOutPrepareHeader(stale, &message.header, sizeof(MIDIHDR)), MMSYSERR_INVALHANDLE);
        EXPECT_EQ(midiOutLongMsg(stale, &message.header, sizeof(MIDIHDR)), MMSYSERR_INVALHANDLE);
        EXPECT_EQ(midiOutUnprepareHeader(stale, &message.header, sizeof(MIDIHDR)), MMSYSERR_INVALHANDLE);
        EXPECT_EQ(midiOutShortMsg(stale, 0x7BB0), MMSYSERR_INVALHANDLE);
        EXPECT_EQ(midiOutReset(stale), MMSYSERR_INVALHANDLE);
    }
    // Flags still 0 show that a prepare on a bad handle never touched the header.
    EXPECT_EQ(message.Flags(), 0u);
}

TEST_F(MidiOut, HeaderRules)
{
    const HMIDIOUT handle = Open("Lumora");
    Header message(SysExOf(8));
    MIDIHDR* header = &message.header;

    // Sending before prepare is refused with UNPREPARED rather than being queued.
    EXPECT_EQ(midiOutLongMsg(handle, header, sizeof(MIDIHDR)), MIDIERR_UNPREPARED);
    // A size one byte short of MIDIHDR is refused, just like a null header.
    EXPECT_EQ(midiOutPrepareHeader(handle, header, sizeof(MIDIHDR) - 1), MMSYSERR_INVALPARAM);
    EXPECT_EQ(midiOutPrepareHeader(handle, nullptr, sizeof(MIDIHDR)), MMSYSERR_INVALPARAM);
    EXPECT_EQ(midiOutUnprepareHeader(handle, header, sizeof(MIDIHDR)), MMSYSERR_NOERROR); // not prepared: no effect

    // MHDR_DONE is set first to show that prepare replaces the flags rather than adding to them.
    message.header.dwFlags = MHDR_DONE;
    ASSERT_EQ(midiOutPrepareHeader(handle, header, sizeof(MIDIHDR)), MMSYSERR_NOERROR);
    EXPECT_EQ(message.Flags(), MHDR_PREPARED);
    // Preparing twice is accepted and leaves the header as it was.
    EXPECT_EQ(midiOutPrepareHeader(handle, header, sizeof(MIDIHDR)), MMSYSERR_NOERROR);
    EXPECT_EQ(midiOutUnprepareHeader(handle, header, sizeof(MIDIHDR)), MMSYSERR_NOERROR);
    EXPECT_EQ(message.Flags(), 0u);

    // A zero-length buffer is refused at prepare, and so is one byte over MAX_HEADER_BUFFER; the
    // limit itself is not tested here.
    Header empty(Bytes{});
    EXPECT_EQ(midiOutPrepareHeader(handle, &empty.header, sizeof(MIDIHDR)), MMSYSERR_INVALPARAM);
    Header tooLong(Bytes(MAX_HEADER_BUFFER + 1, 0));
    EXPECT_EQ(midiOutPrepareHeader(handle, &tooLong.header, sizeof(MIDIHDR)), MMSYSERR_INVALPARAM);
    EXPECT_EQ(midiOutClose(handle), MMSYSERR_NOERROR);
}

TEST_F(MidiOut, LongMessageIsWrittenWholeThenDone)
{
    const HMIDIOUT handle = Open("Lumora");
    // A 4700-byte SysEx checks that a long message reaches the device as one piece.
    Header message(SysExOf(4700));
    ASSERT_EQ(SendAndWait(handle, message), MMSYSERR_NOERROR);
    EXPECT_EQ(message.Flags(), MHDR_DONE);
    // One write holding exactly the header's bytes, not several pieces.
    EXPECT_EQ(m_fake.Written("Lumora"), std::vector<Bytes>{message.data});
    EXPECT_EQ(midiOutClose(handle), MMSYSERR_NOERROR);
}

// A device that sends synchronously, as the USB-MIDI class driver does: the
// call returns once the message is out, a close meanwhile is refused at once,
// and a reset from another thread ends a send the device stopped taking.
TEST_F(MidiOut, SynchronousDeviceReturnsFromTheCallOnlyOnceTheMessageIsOutOrReset)
{
    // Runs the same stalled send twice: once the stall is released, once it is ended by a reset.
    for (const bool reset : {false, true}) {
        SCOPED_TRACE(reset ? "stalled, then reset" : "stalled, then taken");
        const HMIDIOUT handle = Open("Lumora");
        // SendSynchronously keeps midiOutLongMsg from returning until the write ends, and
        // HoldWrites makes that write stall.
        m_fake.SendSynchronously("Lumora", true);
        m_fake.HoldWrites("Lumora", true);
        Header message(SysExOf(4700));
        ASSERT_EQ(midiOutPrepareHeader(handle, &message.header, sizeof(MIDIHDR)), MMSYSERR_NOERROR);
        // returned is atomic because the main thread polls it while the sender sets it. sent is
        // read only after join.
        std::atomic<bool> returned{false};
        MMRESULT sent = MMSYSERR_ERROR;
        std::thread sender([&] {
            sent = midiOutLongMsg(handle, &message.header, sizeof(MIDIHDR));
            returned.store(true);
        });
        // Waits until the write is at the device, so the stall really holds the call.
        ASSERT_TRUE(m_fake.WaitForWritesStarted("Lumora", 1, WAIT_LIMIT));
        // The 20 ms grace gives a call that returns too early time to show it. A pass does not
        // prove that the call waits.
        std::this_thread::sleep_for(20ms);
        EXPECT_FALSE(returned.load()) << "the call returned before the message was out";
        // While the call is blocked, the header is in the queue but not done.
        EXPECT_EQ(message.Flags() & (MHDR_DONE | MHDR_INQUEUE), MHDR_INQUEUE);
        // Close is refused at once even though the sender is still blocked.
        EXPECT_EQ(midiOutClose(handle), MIDIERR_STILLPLAYING);

        if (reset)
            EXPECT_EQ(midiOutReset(handle), MMSYSERR_NOERROR);
        else
            m_fake.HoldWrites("Lumora", false);
        ASSERT_TRUE(WaitUntil([&] { return returned.load(); }));
        sender.join();
        EXPECT_EQ(sent, MMSYSERR_NOERROR);
        EXPECT_TRUE(message.Done());
        // After a reset nothing is recorded as written, because the held write is dropped; after a
        // release the whole message is there.
        EXPECT_EQ(m_fake.Written("Lumora"), reset ? std::vector<Bytes>{} : std::vector<Bytes>{message.data});
        EXPECT_EQ(midiOutUnprepareHeader(handle, &message.header, sizeof(MIDIHDR)), MMSYSERR_NOERROR);
        EXPECT_EQ(midiOutClose(handle), MMSYSERR_NOERROR);
        // Clears the fake, so the next round's Open adds a fresh device that again gets id 0.
        m_fake.RemoveAll();
    }
}

// The owner's callback hears of the open, of every header handed back (written or
// reset) and of the close, on its handle and with its instance value.
TEST_F(MidiOut, CallbackGetsOpenDoneForEveryHeaderAndClose)
{
    // Collects callback events under a mutex, because the callback may run on a thread other than
    // the test's.
    struct Seen {
        std::mutex mutex;
        std::vector<std::pair<UINT, DWORD_PTR>> events;
        HMIDIOUT handle = nullptr;
        // The instance value passed to open is the Seen object's address, so the callback recovers
        // it here.
        static void CALLBACK Proc(HMIDIOUT handle, UINT message, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR)
        {
            Seen& seen = *reinterpret_cast<Seen*>(instance);
            std::lock_guard lock(seen.mutex);
            seen.handle = handle;
            // Records the message and param1. param2 is ignored because no event checked here uses
            // it.
            seen.events.emplace_back(message, param1);
        }
        std::size_t Count()
        {
            std::lock_guard lock(mutex);
            return events.size();
        }
    } seen;
    m_fake.AddOutput("Lumora");
    HMIDIOUT handle = nullptr;
    // Opens with CALLBACK_FUNCTION so that Proc receives every notification with &seen as its
    // instance.
    ASSERT_EQ(midiOutOpen(&handle, 0, reinterpret_cast<DWORD_PTR>(&Seen::Proc), reinterpret_cast<DWORD_PTR>(&seen),
                          CALLBACK_FUNCTION),
              MMSYSERR_NOERROR);
    Header written(SysExOf(40));
    ASSERT_EQ(SendAndWait(handle, written), MMSYSERR_NOERROR);
    // Two events so far: the open and the done for written.
    ASSERT_TRUE(WaitUntil([&] { return seen.Count() == 2; }));

    m_fake.HoldWrites("Lumora", true);
    Header held(SysExOf(20, 1));
    Header queued(SysExOf(20, 2));
    for (Header* message : {&held, &queued}) {
        ASSERT_EQ(midiOutPrepareHeader(handle, &message->header, sizeof(MIDIHDR)), MMSYSERR_NOERROR);
        ASSERT_EQ(midiOutLongMsg(handle, &message->header, sizeof(MIDIHDR)), MMSYSERR_NOERROR);
    }
    ASSERT_TRUE(m_fake.WaitForWritesStarted("Lumora", 2, WAIT_LIMIT));
    // The reset has to hand back both headers: the one at the device and the one still waiting.
    ASSERT_EQ(midiOutReset(handle), MMSYSERR_NOERROR);
    ASSERT_TRUE(WaitUntil([&] { return seen.Count() == 4; }));
    // The events are counted right after close, without waiting, so MOM_CLOSE must be delivered
    // before midiOutClose returns.
    ASSERT_EQ(midiOutClose(handle), MMSYSERR_NOERROR);

    const auto done = [](const Header& message) {
        // A done event carries the header's own address in param1.
        return std::pair<UINT, DWORD_PTR>{MOM_DONE, reinterpret_cast<DWORD_PTR>(&message.header)};
    };
    std::lock_guard lock(seen.mutex);
    // Every event was stored with the handle it came on, and the last one seen must match the
    // open's handle.
    EXPECT_EQ(seen.handle, handle);
    ASSERT_EQ(seen.events.size(), 5u);
    // MOM_OPEN and MOM_CLOSE carry nothing in their parameters.
    EXPECT_EQ(seen.events.front().first, static_cast<UINT>(MOM_OPEN));
    EXPECT_EQ(seen.events[1], done(written));
    // The reset hands both back; which of the two is reported first is not fixed.
    const std::vector<std::pair<UINT, DWORD_PTR>> reset(seen.events.begin() + 2, seen.events.begin() + 4);
    EXPECT_TRUE(reset == (std::vector{done(held), done(queued)}) || reset == (std::vector{done(queued), done(held)}));
    EXPECT_EQ(seen.events.back().first, static_cast<UINT>(MOM_CLOSE));
}

TEST_F(MidiOut, QueuedHeaderIsStillPlayingUntilWritten)
{
    const HMIDIOUT handle = Open("Lumora");
    m_fake.HoldWrites("Lumora", true);
    Header first(SysExOf(10, 1));
    Header second(SysExOf(20, 2));
    for (Header* message : {&first, &second}) {
        ASSERT_EQ(midiOutPrepareHeader(handle, &message->header, sizeof(MIDIHDR)), MMSYSERR_NOERROR);
        ASSERT_EQ(midiOutLongMsg(handle, &message->header, sizeof(MIDIHDR)), MMSYSERR_NOERROR);
    }
    // With writes held, the first header is at the device and the second waits behind it.
    ASSERT_TRUE(m_fake.WaitForWritesStarted("Lumora", 1, WAIT_LIMIT));
    for (Header* message : {&first, &second}) {
        // Both count as in the queue, whether being written or waiting.
        EXPECT_EQ(message->Flags() & (MHDR_DONE | MHDR_INQUEUE), MHDR_INQUEUE);
        // Neither may be unprepared or sent again while it is queued.
        EXPECT_EQ(midiOutUnprepareHeader(handle, &message->header, sizeof(MIDIHDR)), MIDIERR_STILLPLAYING);
        EXPECT_EQ(midiOutLongMsg(handle, &message->header, sizeof(MIDIHDR)), MIDIERR_STILLPLAYING);
    }
    // Close is refused while any header is queued.
    EXPECT_EQ(midiOutClose(handle), MIDIERR_STILLPLAYING);

    m_fake.HoldWrites("Lumora", false);
    ASSERT_TRUE(WaitUntil([&] { return first.Done() && second.Done(); }));
    // Once released, both are written whole and in the order they were sent.
    EXPECT_EQ(m_fake.Written("Lumora"), (std::vector<Bytes>{first.data, second.data}));
    for (Header* message : {&first, &second})
        EXPECT_EQ(midiOutUnprepareHeader(handle, &message->header, sizeof(MIDIHDR)), MMSYSERR_NOERROR);
    EXPECT_EQ(midiOutClose(handle), MMSYSERR_NOERROR);
}

TEST_F(MidiOut, TwoSendingThreadsGetEveryMessageWholeAndEachThreadInOrder)
{
    const HMIDIOUT handle = Open("Lumora");
    constexpr int PER_THREAD = 40;
    // Each message lives in its own Header, which is destroyed after SendAndWait. Every message
    // must therefore finish before the next one is built.
    auto sender = [handle](std::uint8_t thread, MMRESULT& result) {
        result = MMSYSERR_NOERROR;
        // Stops at the first failed send so that the error is kept in result.
        for (int i = 0; i < PER_THREAD && result == MMSYSERR_NOERROR; ++i) {
            // Byte 1 names the thread, byte 2 the message's place; lengths differ.
            Bytes bytes = SysExOf(static_cast<std::size_t>(8 + (i * 37) % 300), thread);
            bytes[1] = thread;
            bytes[2] = static_cast<std::uint8_t>(i);
            Header message(std::move(bytes));
            result = SendAndWait(handle, message);
        }
    };
    MMRESULT resultA = MMSYSERR_ERROR;
    MMRESULT resultB = MMSYSERR_ERROR;
    std::thread a(sender, std::uint8_t{1}, std::ref(resultA));
    std::thread b(sender, std::uint8_t{2}, std::ref(resultB));
    a.join();
    b.join();
    EXPECT_EQ(resultA, MMSYSERR_NOERROR);
    EXPECT_EQ(resultB, MMSYSERR_NOERROR);

    const std::vector<Bytes> written = m_fake.Written("Lumora");
    // Exactly 80 messages, none lost and none split.
    ASSERT_EQ(written.size(), 2u * PER_THREAD);
    // Indexed by thread number 1 or 2; slot 0 is not used.
    int next[3] = {0, 0, 0};
    for (const Bytes& message : written) {
        // Every message is at least 8 bytes long, so reading bytes 1 and 2 stays inside it.
        ASSERT_GE(message.size(), 8u);
        const std::uint8_t thread = message[1];
        ASSERT_TRUE(thread == 1 || thread == 2);
        EXPECT_EQ(message[2], next[thread]) << "thread " << int{thread};
        // Rebuilds the expected message from the thread's next index, so the whole byte sequence
        // is compared and interleaved bytes would show.
        Bytes expected = SysExOf(static_cast<std::size_t>(8 + (next[thread] * 37) % 300), thread);
        expected[1] = thread;
        expected[2] = static_cast<std::uint8_t>(next[thread]);
        EXPECT_EQ(message, expected);
        ++next[thread];
    }
    EXPECT_EQ(midiOutClose(handle), MMSYSERR_NOERROR);
}

TEST_F(MidiOut, ResetHandsEveryQueuedHeaderBackSoTheSenderCanUnprepare)
{
    const HMIDIOUT handle = Open("Lumora");
    m_fake.HoldWrites("Lumora", true);
    // unique_ptr keeps each Header at a fixed address while the vector grows, so the MIDIHDR
    // handed to the device does not move.
    std::vector<std::unique_ptr<Header>> messages;
    for (std::uint8_t i = 0; i < 3; ++i) {
        messages.push_back(std::make_unique<Header>(SysExOf(16, i)));
        ASSERT_EQ(midiOutPrepareHeader(handle, &messages.back()->header, sizeof(MIDIHDR)), MMSYSERR_NOERROR);
        ASSERT_EQ(midiOutLongMsg(handle, &messages.back()->header, sizeof(MIDIHDR)), MMSYSERR_NOERROR);
    }
    ASSERT_TRUE(m_fake.WaitForWritesStarted("Lumora", 1, WAIT_LIMIT)); // the first is being written

    ASSERT_EQ(midiOutReset(handle), MMSYSERR_NOERROR);
    for (auto& message : messages) {
        // The reset leaves each header prepared and done, with the in-queue flag cleared. The
        // sender can therefore unprepare at once.
        EXPECT_EQ(message->Flags(), MHDR_PREPARED | MHDR_DONE);
        EXPECT_EQ(midiOutUnprepareHeader(handle, &message->header, sizeof(MIDIHDR)), MMSYSERR_NOERROR);
    }
    messages.clear(); // the buffers are gone; the device must not touch them any more
    // Nothing is recorded as written, not even the header that was mid-write.
    EXPECT_TRUE(m_fake.Written("Lumora").empty());

    // The device stays usable after a reset: a new message goes out normally.
    m_fake.HoldWrites("Lumora", false);
    Header after(SysExOf(12, 9));
    EXPECT_EQ(SendAndWait(handle, after), MMSYSERR_NOERROR);
    EXPECT_EQ(m_fake.Written("Lumora"), std::vector<Bytes>{after.data});
    EXPECT_EQ(midiOutClose(handle), MMSYSERR_NOERROR);
}

TEST_F(MidiOut, MessageTheDeviceCannotCarryIsRefusedNotQueued)
{
    const HMIDIOUT handle = Open("Lumora");
    // Limits the device to 100 bytes, so a 101-byte message is one too many.
    m_fake.SetMaxMessageSize("Lumora", 100);
    Header message(SysExOf(101));
    ASSERT_EQ(midiOutPrepareHeader(handle, &message.header, sizeof(MIDIHDR)), MMSYSERR_NOERROR);
    // The limit is enforced at send time, not at prepare time.
    EXPECT_EQ(midiOutLongMsg(handle, &message.header, sizeof(MIDIHDR)), MMSYSERR_INVALPARAM);
    // The refused header is neither queued nor done, so it can be unprepared at once.
    EXPECT_EQ(message.Flags(), MHDR_PREPARED);
    EXPECT_EQ(midiOutUnprepareHeader(handle, &message.header, sizeof(MIDIHDR)), MMSYSERR_NOERROR);
    EXPECT_EQ(midiOutClose(handle), MMSYSERR_NOERROR);
}

TEST_F(MidiOut, ShortMessagesAreUnpackedToTheirLength)
{
    const HMIDIOUT handle = Open("Lumora");
    struct ShortCase {
        DWORD packed;
        Bytes bytes;
    };
    // The low byte of the packed value is the status, and up to two data bytes follow it. The
    // status sets the length: 0x7BB0 still sends three bytes with a zero last byte, while 0x05C5
    // sends two.
    const ShortCase cases[] = {
        {0x7BB0, {0xB0, 0x7B, 0x00}},   // all notes off
        {0x643C90, {0x90, 0x3C, 0x64}}, // note on
        {0x3E, {0x90, 0x3E, 0x00}},     // running status: the last status goes first
        {0x05C5, {0xC5, 0x05}},         // program change has one data byte
        {0xF8, {0xF8}},                 // clock
        {0x2010F2, {0xF2, 0x10, 0x20}}, // song position
    };
    std::vector<Bytes> expected;
    for (const ShortCase& c : cases) {
        // Each accepted value must reach the device as exactly its listed bytes.
        EXPECT_EQ(midiOutShortMsg(handle, c.packed), MMSYSERR_NOERROR) << std::hex << c.packed;
        expected.push_back(c.bytes);
    }
    // 0x99 is no data byte, SysEx bytes belong in long messages, and after F2 there is
    // no running status; none of these reaches the device.
    for (const DWORD refused : {DWORD{0x99C5}, DWORD{0xF0}, DWORD{0x05F7}, DWORD{0x01}})
        EXPECT_EQ(midiOutShortMsg(handle, refused), MMSYSERR_INVALPARAM) << std::hex << refused;
    // The refused values added nothing, so the written list matches the accepted cases one for
    // one.
    EXPECT_EQ(m_fake.Written("Lumora"), expected);
    EXPECT_EQ(midiOutClose(handle), MMSYSERR_NOERROR);
}

TEST_F(MidiOut, VanishedDeviceFailsEveryCallButLetsGoOfHeadersAndCloses)
{
    const HMIDIOUT handle = Open("Lumora");
    m_fake.HoldWrites("Lumora", true);
    Header pending(SysExOf(30));
    ASSERT_EQ(midiOutPrepareHeader(handle, &pending.header, sizeof(MIDIHDR)), MMSYSERR_NOERROR);
    ASSERT_EQ(midiOutLongMsg(handle, &pending.header, sizeof(MIDIHDR)), MMSYSERR_NOERROR);
    ASSERT_TRUE(m_fake.WaitForWritesStarted("Lumora", 1, WAIT_LIMIT));

    // Removing the device while a write is held stands in for unplugging it.
    m_fake.Remove("Lumora");
    // A sender polling MHDR_DONE is not left waiting, and learns from the unprepare,
    // which lets go of the header all the same, that the message did not get out.
    ASSERT_TRUE(WaitUntil([&] { return pending.Done(); }));
    // The unprepare reports NODRIVER but still clears MHDR_PREPARED, leaving only the done flag.
    EXPECT_EQ(midiOutUnprepareHeader(handle, &pending.header, sizeof(MIDIHDR)), MMSYSERR_NODRIVER);
    EXPECT_EQ(pending.Flags(), MHDR_DONE);

    Header later(SysExOf(30));
    // Prepare still succeeds on a handle whose device is gone.
    ASSERT_EQ(midiOutPrepareHeader(handle, &later.header, sizeof(MIDIHDR)), MMSYSERR_NOERROR);
    // The send fails with NODRIVER and leaves the header only prepared, not queued.
    EXPECT_EQ(midiOutLongMsg(handle, &later.header, sizeof(MIDIHDR)), MMSYSERR_NODRIVER);
    EXPECT_EQ(later.Flags(), MHDR_PREPARED);
    EXPECT_EQ(midiOutShortMsg(handle, 0x7BB0), MMSYSERR_NODRIVER);
    // Reset and close still succeed, so the handle can always be let go.
    EXPECT_EQ(midiOutReset(handle), MMSYSERR_NOERROR);
    EXPECT_EQ(midiOutUnprepareHeader(handle, &later.header, sizeof(MIDIHDR)), MMSYSERR_NODRIVER);
    // The unprepare clears the flags even though it returns NODRIVER.
    EXPECT_EQ(later.Flags(), 0u);
    EXPECT_EQ(midiOutClose(handle), MMSYSERR_NOERROR);
    // With its last handle closed, the removed device is no longer listed.
    EXPECT_EQ(midiOutGetNumDevs(), 0u);
}

TEST(MidiErrorText, KnownCodesHaveTextsCutToTheBuffer)
{
    char text[MAXERRORLENGTH];
    ASSERT_EQ(midiOutGetErrorTextA(MIDIERR_STILLPLAYING, text, sizeof text), MMSYSERR_NOERROR);
    EXPECT_GT(std::strlen(text), 0u);
    char small[5];
    std::memset(small, 'x', sizeof small);
    // A five-byte buffer holds four characters plus the terminator. The input-side call gives the
    // same text as the output side.
    ASSERT_EQ(midiInGetErrorTextA(MIDIERR_STILLPLAYING, small, sizeof small), MMSYSERR_NOERROR);
    EXPECT_EQ(std::string(small), std::string(text, 4));
    // An unknown code gets BADERRNUM rather than empty text.
    EXPECT_EQ(midiInGetErrorTextA(12345, text, sizeof text), MMSYSERR_BADERRNUM);
    // A null buffer and a zero size are both refused.
    EXPECT_EQ(midiOutGetErrorTextA(MMSYSERR_NODRIVER, nullptr, 10), MMSYSERR_INVALPARAM);
    EXPECT_EQ(midiOutGetErrorTextA(MMSYSERR_NODRIVER, text, 0), MMSYSERR_INVALPARAM);
}

} // namespace
} // namespace dravo::winmm::test
