/*
 * Tests the WinMM input API against FakeDevices. A fake input is added by name and opened with the
 * recorder's callback; bytes are injected through m_fake, and the recorded calls are checked. Each
 * call carries its message, param1, the recorded bytes, the header flags and the calling thread.
 * Started and StopAndClose mirror an input port's Start and Stop, so most tests follow this path:
 * open, queue and start, inject, wait for a count of calls (MIM_OPEN included), check, tear down.
 * The cases cover short-message packing, SysEx filling and spilling over buffers, cut messages,
 * stop versus reset, header rules, closing from the callback, and a device that vanishes.
 */
#include "callback_recorder.h"

#include <cstring>

namespace dravo::winmm::test {
namespace {

class MidiIn : public FakeDevices {
protected:
    // The input is added last, so its id is midiInGetNumDevs() - 1. A failed open is only an
    // EXPECT failure, and the handle is returned as midiInOpen left it.
    HMIDIIN Open(const std::string& name)
    {
        m_fake.AddInput(name);
        HMIDIIN handle = nullptr;
        EXPECT_EQ(midiInOpen(&handle, midiInGetNumDevs() - 1, m_recorder.Function(), m_recorder.Instance(),
                             CALLBACK_FUNCTION),
                  MMSYSERR_NOERROR);
        return handle;
    }

    // An ASSERT in a void helper returns only from the helper. Callers therefore check
    // HasFatalFailure, or wrap the call in ASSERT_NO_FATAL_FAILURE.
    static void Queue(HMIDIIN handle, Header& buffer)
    {
        ASSERT_EQ(midiInPrepareHeader(handle, &buffer.header, sizeof(MIDIHDR)), MMSYSERR_NOERROR);
        ASSERT_EQ(midiInAddBuffer(handle, &buffer.header, sizeof(MIDIHDR)), MMSYSERR_NOERROR);
    }

    // What the input port's Start does: `handle` (from Open, or opened by the test)
    // with `buffers` queued in order and input started. Null when a step fails.
    static HMIDIIN Started(HMIDIIN handle, std::initializer_list<Header*> buffers)
    {
        if (handle == nullptr)
            return nullptr;
        for (Header* buffer : buffers) {
            Queue(handle, *buffer);
            // This check keeps input from starting when a buffer failed to queue.
            if (HasFatalFailure())
                return nullptr;
        }
        const MMRESULT started = midiInStart(handle);
        EXPECT_EQ(started, MMSYSERR_NOERROR);
        return started == MMSYSERR_NOERROR ? handle : nullptr;
    }

    // What the input port's Stop does.
    static void StopAndClose(HMIDIIN handle, std::initializer_list<Header*> buffers)
    {
        // Stop keeps empty buffers queued; the reset after it hands them back. Without the reset,
        // unprepare and close would be refused with MIDIERR_STILLPLAYING.
        EXPECT_EQ(midiInStop(handle), MMSYSERR_NOERROR);
        EXPECT_EQ(midiInReset(handle), MMSYSERR_NOERROR);
        for (Header* buffer : buffers)
            EXPECT_EQ(midiInUnprepareHeader(handle, &buffer->header, sizeof(MIDIHDR)), MMSYSERR_NOERROR);
        EXPECT_EQ(midiInClose(handle), MMSYSERR_NOERROR);
    }

    CallbackRecorder m_recorder;
};

TEST_F(MidiIn, OpenAndCloseAreAnnouncedOnTheLayersOwnThread)
{
    const HMIDIIN handle = Open("Lumora");
    ASSERT_NE(handle, nullptr);
    std::vector<CallbackRecorder::Call> calls = m_recorder.Calls();
    ASSERT_EQ(calls.size(), 1u); // MIM_OPEN came before midiInOpen returned
    EXPECT_EQ(calls[0].message, MIM_OPEN);
    // MIM_OPEN comes from a thread other than the test's, and MIM_CLOSE must come from that same
    // thread.
    EXPECT_NE(calls[0].thread, std::this_thread::get_id());
    ASSERT_EQ(midiInClose(handle), MMSYSERR_NOERROR);
    calls = m_recorder.Calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].message, MIM_CLOSE);
    EXPECT_EQ(calls[1].thread, calls[0].thread);
    // Once closed, the handle is no longer valid, even for a second close.
    EXPECT_EQ(midiInClose(handle), MMSYSERR_INVALHANDLE);
}

TEST_F(MidiIn, OpenRefusals)
{
    m_fake.AddInput("Lumora");
    struct Refusal {
        UINT id;
        DWORD_PTR function;
        DWORD flags;
        MMRESULT expected;
    };
    // Each row breaks one argument of an otherwise valid open. Id 1 is past the only device, a
    // null function is given with CALLBACK_FUNCTION, and window and event callbacks are refused as
    // flags.
    const Refusal refusals[] = {
        {1, m_recorder.Function(), CALLBACK_FUNCTION, MMSYSERR_BADDEVICEID},
        {0, 0, CALLBACK_FUNCTION, MMSYSERR_INVALPARAM},
        {0, m_recorder.Function(), CALLBACK_WINDOW, MMSYSERR_INVALFLAG},
        {0, m_recorder.Function(), CALLBACK_EVENT, MMSYSERR_INVALFLAG},
    };
    for (const Refusal& refusal : refusals) {
        // The handle starts nonzero so the test can see that a refused open sets it to null.
        HMIDIIN handle = reinterpret_cast<HMIDIIN>(0x1234);
        EXPECT_EQ(midiInOpen(&handle, refusal.id, refusal.function, m_recorder.Instance(), refusal.flags),
                  refusal.expected);
        EXPECT_EQ(handle, nullptr);
    }
    // A refused open makes no callback, not even MIM_OPEN.
    EXPECT_TRUE(m_recorder.Calls().empty());
}

TEST_F(MidiIn, SysExFillsTheQueuedBufferAndComesBackDone)
{
    // Queued by hand: the flags are checked before the start and after it.
    const HMIDIIN handle = Open("Lumora");
    ASSERT_NE(handle, nullptr);
    Header buffer(Bytes(8192, 0));
    ASSERT_NO_FATAL_FAILURE(Queue(handle, buffer));
    EXPECT_EQ(buffer.Flags(), MHDR_PREPARED | MHDR_INQUEUE);
    ASSERT_EQ(midiInStart(handle), MMSYSERR_NOERROR);
    // Starting does not change the flags; only a message that arrives does.
    EXPECT_EQ(buffer.Flags(), MHDR_PREPARED | MHDR_INQUEUE); // nothing has come yet
    const Bytes message{0xF0, 0x7E, 0x7F, 0x06, 0x02, 0x00, 0xF7};
    ASSERT_TRUE(m_fake.Inject("Lumora", message));

    const auto calls = m_recorder.WaitForCalls(2);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].message, MIM_LONGDATA);
    // For MIM_LONGDATA, param1 is the header's own address. On the way back, MHDR_INQUEUE is
    // cleared and MHDR_DONE is set.
    EXPECT_EQ(calls[1].param1, reinterpret_cast<DWORD_PTR>(&buffer.header));
    EXPECT_EQ(calls[1].recorded, message);
    EXPECT_EQ(calls[1].flags, MHDR_PREPARED | MHDR_DONE);
    EXPECT_EQ(calls[1].thread, calls[0].thread);
    StopAndClose(handle, {&buffer});
}

TEST_F(MidiIn, ShortMessagesArePackedInParam1)
{
    const HMIDIIN handle = Started(Open("Lumora"), {});
    ASSERT_NE(handle, nullptr);
    // Running status is used here: 0x3E 0x00 reuses 0x90. Status goes in the low byte and the data
    // bytes above it, so 0x90 0x3C 0x64 packs to 0x643C90. A program change has one data byte
    // (0x05C1), and the clock 0xF8 has none.
    ASSERT_TRUE(m_fake.Inject("Lumora", Bytes{0x90, 0x3C, 0x64, 0x3E, 0x00, 0xC1, 0x05, 0xF8}));
    // The five calls are MIM_OPEN and four MIM_DATA.
    m_recorder.WaitForCalls(5);
    const auto shorts = m_recorder.CallsOf(MIM_DATA);
    ASSERT_EQ(shorts.size(), 4u);
    EXPECT_EQ(shorts[0].param1, 0x643C90u);
    EXPECT_EQ(shorts[1].param1, 0x003E90u);
    EXPECT_EQ(shorts[2].param1, 0x05C1u);
    EXPECT_EQ(shorts[3].param1, 0xF8u);
    StopAndClose(handle, {});
}

TEST_F(MidiIn, NothingIsDeliveredBeforeStartOrAfterStop)
{
    const HMIDIIN handle = Open("Lumora");
    Header buffer(Bytes(64, 0));
    Queue(handle, buffer);
    // Injected before start: dropped when input starts.
    ASSERT_TRUE(m_fake.Inject("Lumora", Bytes{0xF0, 0x01, 0xF7, 0x90, 0x3C, 0x64}));
    ASSERT_EQ(midiInStart(handle), MMSYSERR_NOERROR); // what came before is dropped here
    ASSERT_EQ(midiInStop(handle), MMSYSERR_NOERROR);
    // Injected while stopped: dropped too, so only the third SysEx arrives.
    ASSERT_TRUE(m_fake.Inject("Lumora", Bytes{0xF0, 0x02, 0xF7, 0x90, 0x3C, 0x64}));
    ASSERT_EQ(midiInStart(handle), MMSYSERR_NOERROR);
    ASSERT_TRUE(m_fake.Inject("Lumora", Bytes{0xF0, 0x03, 0xF7}));
    const auto calls = m_recorder.WaitForCalls(2);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].message, MIM_LONGDATA);
    EXPECT_EQ(calls[1].recorded, (Bytes{0xF0, 0x03, 0xF7}));
    StopAndClose(handle, {&buffer});
    // The buffer was already done, so stop and reset hand nothing back.
    EXPECT_EQ(m_recorder.Calls().size(), 3u); // and MIM_CLOSE
}

TEST_F(MidiIn, LongerMessageContinuesInTheNextBuffers)
{
    Header first(Bytes(8192, 0));
    Header second(Bytes(8192, 0));
    const HMIDIIN handle = Started(Open("Lumora"), {&first, &second});
    ASSERT_NE(handle, nullptr);
    // 10000 bytes span the two 8192-byte buffers. The first is filled to 8192, and the second
    // takes the remaining 1808.
    const Bytes message = SysExOf(10000);
    ASSERT_TRUE(m_fake.Inject("Lumora", message));
    const auto longs = [&] {
        m_recorder.WaitForCalls(3);
        return m_recorder.CallsOf(MIM_LONGDATA);
    }();
    ASSERT_EQ(longs.size(), 2u);
    EXPECT_EQ(longs[0].recorded, Bytes(message.begin(), message.begin() + 8192));
    EXPECT_EQ(longs[1].recorded, Bytes(message.begin() + 8192, message.end()));
    StopAndClose(handle, {&first, &second});
}

TEST_F(MidiIn, BufferQueuedAgainInTheCallbackTakesTheNextMessageOfTheSameRead)
{
    // One buffer, queued again from the callback, still takes every message.
    m_recorder.then = [](HMIDIIN handle, UINT message, DWORD_PTR param1) {
        auto* header = reinterpret_cast<MIDIHDR*>(param1);
        // Only buffers that hold bytes are queued again. The empty return from the final reset is
        // not re-added, so teardown can finish.
        if (message == MIM_LONGDATA && header->dwBytesRecorded > 0) {
            // Preparing a header that is already prepared succeeds, so the header can be queued
            // again from the callback.
            midiInPrepareHeader(handle, header, sizeof(MIDIHDR));
            midiInAddBuffer(handle, header, sizeof(MIDIHDR));
        }
    };
    Header buffer(Bytes(8192, 0));
    const HMIDIIN handle = Started(Open("Lumora"), {&buffer});
    ASSERT_NE(handle, nullptr);
    Bytes twoMessages = SysExOf(7, 1);
    const Bytes second = SysExOf(9, 2);
    // A 7-byte and a 9-byte SysEx in one inject. The second fits only if the buffer is back in the
    // queue before it is placed.
    twoMessages.insert(twoMessages.end(), second.begin(), second.end());
    ASSERT_TRUE(m_fake.Inject("Lumora", twoMessages));
    m_recorder.WaitForCalls(3);
    const auto longs = m_recorder.CallsOf(MIM_LONGDATA);
    ASSERT_EQ(longs.size(), 2u);
    EXPECT_EQ(longs[0].recorded, SysExOf(7, 1));
    EXPECT_EQ(longs[1].recorded, second);
    m_recorder.then = nullptr;
    StopAndClose(handle, {&buffer});
}

TEST_F(MidiIn, SysExCutByAStatusByteComesBackAsLongError)
{
    Header buffer(Bytes(64, 0));
    const HMIDIIN handle = Started(Open("Lumora"), {&buffer});
    ASSERT_NE(handle, nullptr);
    // The 0x90 status byte inside the SysEx ends it. The bytes so far come back as MIM_LONGERROR,
    // and the note follows as MIM_DATA.
    ASSERT_TRUE(m_fake.Inject("Lumora", Bytes{0xF0, 0x52, 0x00, 0x90, 0x3C, 0x64}));
    m_recorder.WaitForCalls(3);
    const auto calls = m_recorder.Calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[1].message, MIM_LONGERROR);
    EXPECT_EQ(calls[1].recorded, (Bytes{0xF0, 0x52, 0x00}));
    EXPECT_EQ(calls[1].flags, MHDR_PREPARED | MHDR_DONE);
    EXPECT_EQ(calls[2].message, MIM_DATA);
    EXPECT_EQ(calls[2].param1, 0x643C90u);
    StopAndClose(handle, {&buffer});
}

TEST_F(MidiIn, ResetHandsEveryBufferBackBeforeItReturns)
{
    Header partial(Bytes(64, 0));
    Header empty(Bytes(64, 0));
    const HMIDIIN handle = Started(Open("Lumora"), {&partial, &empty});
    ASSERT_NE(handle, nullptr);
    // The clock byte comes back once the bytes before it are in the buffer; the
    // buffer itself belongs to the device until it is handed back.
    ASSERT_TRUE(m_fake.Inject("Lumora", Bytes{0xF0, 0x01, 0x02, 0xF8}));
    // The two calls are MIM_OPEN and the clock's MIM_DATA. The three SysEx bytes stay in
    // `partial`.
    ASSERT_EQ(m_recorder.WaitForCalls(2).size(), 2u);

    ASSERT_EQ(midiInReset(handle), MMSYSERR_NOERROR);
    // No waiting: the callbacks have run when midiInReset returns.
    const auto longs = m_recorder.CallsOf(MIM_LONGDATA);
    // The buffers come back in queue order: `partial` with its three bytes, then `empty` with
    // none.
    ASSERT_EQ(longs.size(), 2u);
    EXPECT_EQ(longs[0].param1, reinterpret_cast<DWORD_PTR>(&partial.header));
    EXPECT_EQ(longs[0].recorded, (Bytes{0xF0, 0x01, 0x02}));
    EXPECT_EQ(longs[1].param1, reinterpret_cast<DWORD_PTR>(&empty.header));
    EXPECT_TRUE(longs[1].recorded.empty());
    for (const auto& call : longs)
        EXPECT_EQ(call.flags, MHDR_PREPARED | MHDR_DONE);
    EXPECT_EQ(midiInUnprepareHeader(handle, &partial.header, sizeof(MIDIHDR)), MMSYSERR_NOERROR);
    EXPECT_EQ(midiInUnprepareHeader(handle, &empty.header, sizeof(MIDIHDR)), MMSYSERR_NOERROR);
    EXPECT_EQ(midiInClose(handle), MMSYSERR_NOERROR);
}

TEST_F(MidiIn, StopReturnsAPartlyFilledBufferAndKeepsEmptyOnes)
{
    Header partial(Bytes(64, 0));
    Header empty(Bytes(64, 0));
    const HMIDIIN handle = Started(Open("Lumora"), {&partial, &empty});
    ASSERT_NE(handle, nullptr);
    ASSERT_TRUE(m_fake.Inject("Lumora", Bytes{0xF0, 0x01, 0xF8}));
    ASSERT_EQ(m_recorder.WaitForCalls(2).size(), 2u); // the clock: the bytes before it are placed
    // Unlike reset, stop hands back only a buffer that holds bytes.
    ASSERT_EQ(midiInStop(handle), MMSYSERR_NOERROR);
    const auto longs = m_recorder.CallsOf(MIM_LONGDATA);
    ASSERT_EQ(longs.size(), 1u);
    EXPECT_EQ(longs[0].recorded, (Bytes{0xF0, 0x01}));
    EXPECT_EQ(partial.Flags(), MHDR_PREPARED | MHDR_DONE);
    EXPECT_EQ(empty.Flags(), MHDR_PREPARED | MHDR_INQUEUE);
    EXPECT_EQ(midiInUnprepareHeader(handle, &empty.header, sizeof(MIDIHDR)), MIDIERR_STILLPLAYING);
    // The empty buffer is still queued, so unprepare and close are refused until the reset in
    // StopAndClose.
    EXPECT_EQ(midiInClose(handle), MIDIERR_STILLPLAYING);
    // This stops an already stopped device a second time, which must still succeed.
    StopAndClose(handle, {&partial, &empty});
}

TEST_F(MidiIn, HeaderRules)
{
    const HMIDIIN handle = Open("Lumora");
    Header buffer(Bytes(64, 0));
    // A header that is not prepared cannot be queued, and a header size smaller than MIDIHDR is
    // refused.
    EXPECT_EQ(midiInAddBuffer(handle, &buffer.header, sizeof(MIDIHDR)), MIDIERR_UNPREPARED);
    EXPECT_EQ(midiInPrepareHeader(handle, &buffer.header, sizeof(MIDIHDR) - 4), MMSYSERR_INVALPARAM);
    ASSERT_EQ(midiInPrepareHeader(handle, &buffer.header, sizeof(MIDIHDR)), MMSYSERR_NOERROR);
    EXPECT_EQ(midiInPrepareHeader(handle, &buffer.header, sizeof(MIDIHDR)), MMSYSERR_NOERROR); // twice is fine
    ASSERT_EQ(midiInAddBuffer(handle, &buffer.header, sizeof(MIDIHDR)), MMSYSERR_NOERROR);
    // A queued header can be neither queued again nor unprepared.
    EXPECT_EQ(midiInAddBuffer(handle, &buffer.header, sizeof(MIDIHDR)), MIDIERR_STILLPLAYING);
    EXPECT_EQ(midiInUnprepareHeader(handle, &buffer.header, sizeof(MIDIHDR)), MIDIERR_STILLPLAYING);
    ASSERT_EQ(midiInReset(handle), MMSYSERR_NOERROR);
    EXPECT_EQ(midiInUnprepareHeader(handle, &buffer.header, sizeof(MIDIHDR)), MMSYSERR_NOERROR);
    // Unpreparing twice also succeeds. MHDR_DONE is the only flag left.
    EXPECT_EQ(midiInUnprepareHeader(handle, &buffer.header, sizeof(MIDIHDR)), MMSYSERR_NOERROR);
    EXPECT_EQ(buffer.Flags(), MHDR_DONE);
    EXPECT_EQ(midiInClose(handle), MMSYSERR_NOERROR);
    // After close, every call on the handle reports MMSYSERR_INVALHANDLE.
    for (auto call : {midiInStart, midiInStop, midiInReset, midiInClose})
        EXPECT_EQ(call(handle), MMSYSERR_INVALHANDLE);
    EXPECT_EQ(midiInAddBuffer(handle, &buffer.header, sizeof(MIDIHDR)), MMSYSERR_INVALHANDLE);
}

TEST_F(MidiIn, WithoutCallbackBuffersStillFill)
{
    m_fake.AddInput("Lumora");
    HMIDIIN opened = nullptr;
    // With CALLBACK_NULL there is no recorder, so the test polls the header's done flag instead.
    ASSERT_EQ(midiInOpen(&opened, 0, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    Header buffer(Bytes(64, 0));
    const HMIDIIN handle = Started(opened, {&buffer});
    ASSERT_NE(handle, nullptr);
    ASSERT_TRUE(m_fake.Inject("Lumora", Bytes{0xF0, 0x05, 0xF7}));
    ASSERT_TRUE(WaitUntil([&] { return buffer.Done(); }));
    EXPECT_EQ(buffer.Recorded(), (Bytes{0xF0, 0x05, 0xF7}));
    StopAndClose(handle, {&buffer});
}

TEST_F(MidiIn, CallbacksNeverOverlapWhileResetRunsFromAnotherThread)
{
    std::atomic<bool> requeue{true};
    // Filled buffers are handed back to the device from the callback, which races with the reset
    // on the test thread.
    m_recorder.then = [&requeue](HMIDIIN handle, UINT message, DWORD_PTR param1) {
        auto* header = reinterpret_cast<MIDIHDR*>(param1);
        if (message == MIM_LONGDATA && header->dwBytesRecorded > 0 && requeue.load())
            midiInAddBuffer(handle, header, sizeof(MIDIHDR));
    };
    const HMIDIIN handle = Open("Lumora");
    Header a(Bytes(16, 0));
    Header b(Bytes(16, 0));
    // The feeder runs through all 30 rounds and injects a SysEx followed by a note, 300 times.
    std::thread feeder([this] {
        for (int i = 0; i < 300; ++i)
            m_fake.Inject("Lumora", Bytes{0xF0, 0x01, 0x02, 0x03, 0xF7, 0x90, 0x3C, 0x64});
    });
    for (int round = 0; round < 30; ++round) {
        requeue.store(true);
        // Reset leaves a and b done, and Started prepares and queues them again.
        ASSERT_EQ(Started(handle, {&a, &b}), handle);
        std::this_thread::yield();
        // As the input port's Stop does: no buffer goes back to the device once it has begun.
        requeue.store(false);
        ASSERT_EQ(midiInReset(handle), MMSYSERR_NOERROR);
        // Once reset returns, neither buffer is queued, even though the callback was adding
        // buffers back.
        ASSERT_FALSE(a.Flags() & MHDR_INQUEUE);
        ASSERT_FALSE(b.Flags() & MHDR_INQUEUE);
    }
    feeder.join();
    m_recorder.then = nullptr;
    // The recorder flags any two callbacks that ran at the same time.
    EXPECT_FALSE(m_recorder.overlapped());
    StopAndClose(handle, {&a, &b});
}

TEST_F(MidiIn, CallbackMayCloseItsOwnDevice)
{
    std::atomic<MMRESULT> closeResult{MMSYSERR_ERROR};
    std::atomic<bool> closed{false};
    m_recorder.then = [&](HMIDIIN handle, UINT message, DWORD_PTR) {
        if (message == MIM_DATA) {
            // The device is closed from inside its own callback, on the first note.
            closeResult.store(midiInClose(handle));
            closed.store(true);
        }
    };
    const HMIDIIN handle = Started(Open("Lumora"), {});
    ASSERT_NE(handle, nullptr);
    ASSERT_TRUE(m_fake.Inject("Lumora", Bytes{0x90, 0x3C, 0x64, 0x80, 0x3C, 0x00}));
    // The third call recorded is the one that closed: once it is in, the callback is done.
    const auto calls = m_recorder.WaitForCalls(3);
    EXPECT_TRUE(closed.load());
    EXPECT_EQ(closeResult.load(), MMSYSERR_NOERROR);
    ASSERT_EQ(calls.size(), 3u); // open, close, and the note that closed it; not the note off
    EXPECT_EQ(calls[1].message, MIM_CLOSE);
    // The handle is invalid after the close made from the callback.
    EXPECT_EQ(midiInStart(handle), MMSYSERR_INVALHANDLE);
    m_recorder.then = nullptr;
}

TEST_F(MidiIn, VanishedDeviceCutsTheMessageAndOnlyTeardownStillWorks)
{
    Header partial(Bytes(64, 0));
    Header spare(Bytes(64, 0));
    const HMIDIIN handle = Started(Open("Lumora"), {&partial, &spare});
    ASSERT_NE(handle, nullptr);
    ASSERT_TRUE(m_fake.Inject("Lumora", Bytes{0xF0, 0x01, 0x02, 0xF8}));
    ASSERT_EQ(m_recorder.WaitForCalls(2).size(), 2u); // the clock: the bytes before it are placed

    // Removing the device in the middle of the SysEx makes two calls. The three bytes come back as
    // MIM_LONGERROR in `partial`, and `spare` comes back as MIM_LONGDATA. With MIM_OPEN and the
    // clock, that is four calls.
    m_fake.Remove("Lumora");
    m_recorder.WaitForCalls(4);
    const auto errors = m_recorder.CallsOf(MIM_LONGERROR);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0].recorded, (Bytes{0xF0, 0x01, 0x02}));
    // The spare comes back empty without a reset: the owner's sign that input has ended.
    const auto spares = m_recorder.CallsOf(MIM_LONGDATA);
    ASSERT_EQ(spares.size(), 1u);
    EXPECT_EQ(spares[0].param1, reinterpret_cast<DWORD_PTR>(&spare.header));
    EXPECT_TRUE(spares[0].recorded.empty());
    EXPECT_TRUE(spare.Done());
    // After removal, start and add report MMSYSERR_NODRIVER. Prepare still works, and so do stop,
    // reset, unprepare and close in teardown.
    EXPECT_EQ(midiInStart(handle), MMSYSERR_NODRIVER);
    Header more(Bytes(64, 0));
    ASSERT_EQ(midiInPrepareHeader(handle, &more.header, sizeof(MIDIHDR)), MMSYSERR_NOERROR);
    EXPECT_EQ(midiInAddBuffer(handle, &more.header, sizeof(MIDIHDR)), MMSYSERR_NODRIVER);
    StopAndClose(handle, {&partial, &spare, &more});
}

TEST_F(MidiIn, LoopbackCarriesWhatTheOutputSends)
{
    // A loopback appears as input 0 and output 0: what the output sends arrives at the input.
    m_fake.AddLoopback("Loop");
    HMIDIIN in = nullptr;
    HMIDIOUT out = nullptr;
    ASSERT_EQ(midiInOpen(&in, 0, m_recorder.Function(), m_recorder.Instance(), CALLBACK_FUNCTION), MMSYSERR_NOERROR);
    ASSERT_EQ(midiOutOpen(&out, 0, 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    Header buffer(Bytes(8192, 0));
    ASSERT_EQ(Started(in, {&buffer}), in);
    Header message(SysExOf(4700));
    ASSERT_EQ(midiOutPrepareHeader(out, &message.header, sizeof(MIDIHDR)), MMSYSERR_NOERROR);
    ASSERT_EQ(midiOutLongMsg(out, &message.header, sizeof(MIDIHDR)), MMSYSERR_NOERROR);
    // The 4700-byte SysEx fits whole in the one 8192-byte buffer.
    ASSERT_TRUE(WaitUntil([&] { return buffer.Done(); }));
    EXPECT_EQ(buffer.Recorded(), message.data);
    // The output header is awaited separately before it is unprepared.
    ASSERT_TRUE(WaitUntil([&] { return message.Done(); }));
    EXPECT_EQ(midiOutUnprepareHeader(out, &message.header, sizeof(MIDIHDR)), MMSYSERR_NOERROR);
    EXPECT_EQ(midiOutClose(out), MMSYSERR_NOERROR);
    StopAndClose(in, {&buffer});
}

} // namespace
} // namespace dravo::winmm::test
