// Messages through the DLL: the updater's bytes reach the unit, its answers
// come back in the buffers queued at the input port.
#include "sim_dll_fixture.h"

#include "protocol/messages.h"

#include <thread>

namespace simdll_test {
namespace {

using MidiTraffic = SimDllTest;

TEST_F(MidiTraffic, IdentityRequestIsAnsweredWithTheUnitsIdentityReplyInTheQueuedBuffer)
{
    // The output is opened first and the input is opened through the recorder, whose open must
    // already have recorded exactly one MIM_OPEN by the time it returns.
    const HMIDIOUT out = OpenOut();
    CInRecorder in;
    ASSERT_EQ(in.Open(), MMSYSERR_NOERROR);
    ASSERT_EQ(in.Events(MIM_OPEN).size(), 1u);
    // A single 256-byte buffer, prepared and queued before the start so the answer has somewhere
    // to go.
    MIDIHDR& buffer = in.AddBuffer(256);
    ASSERT_EQ(mm.midiInStart(in.Handle()), MMSYSERR_NOERROR);

    ASSERT_EQ(SendLong(out, IdentityRequest()), MMSYSERR_NOERROR);
    ASSERT_TRUE(in.WaitFor(MIM_LONGDATA, 1));

    // The expected reply comes from a separate simulated unit run inside this process; its length
    // is checked so the comparison below is against a real reply, not an empty one.
    const std::vector<std::vector<std::uint8_t>> expected = UnitAnswers({IdentityRequest()});
    ASSERT_EQ(expected.size(), 1u);
    ASSERT_EQ(expected[0].size(), dravo::IDENTITY_REPLY_LENGTH);
    const InEvent event = in.Events(MIM_LONGDATA).at(0);
    // param1 of MIM_LONGDATA is the address of the header that was filled.
    EXPECT_EQ(event.param1, reinterpret_cast<DWORD_PTR>(&buffer));
    EXPECT_EQ(event.bytes, expected[0]);
    EXPECT_EQ(buffer.dwBytesRecorded, expected[0].size());
    // When it is handed back, the buffer is marked done and is no longer in the queue.
    EXPECT_NE(buffer.dwFlags & MHDR_DONE, 0u);
    EXPECT_EQ(buffer.dwFlags & MHDR_INQUEUE, 0u);

    in.CloseAll();
    EXPECT_EQ(in.Events(MIM_CLOSE).size(), 1u);
    EXPECT_EQ(mm.midiOutClose(out), MMSYSERR_NOERROR);
}

TEST_F(MidiTraffic, CallbackThatQueuesItsBufferAgainGetsEveryAnswerWithoutDeadlock)
{
    const HMIDIOUT out = OpenOut();
    CInRecorder in;
    ASSERT_EQ(in.Open(), MMSYSERR_NOERROR);
    // Requeuing is turned on before the start, so from the first answer on, the callback puts the
    // buffer straight back.
    in.RequeueFromCallback(true);
    in.AddBuffer(256); // one buffer for all answers: each comes only after the callback queued it again
    ASSERT_EQ(mm.midiInStart(in.Handle()), MMSYSERR_NOERROR);

    constexpr std::size_t COUNT = 20;
    // Each SendLong waits for its own MHDR_DONE, so answers can arrive while the callback is still
    // queuing the buffer again; the test checks that all 20 arrive and that nothing deadlocks.
    for (std::size_t i = 0; i < COUNT; ++i)
        ASSERT_EQ(SendLong(out, IdentityRequest()), MMSYSERR_NOERROR);
    ASSERT_TRUE(in.WaitFor(MIM_LONGDATA, COUNT));

    const std::vector<std::uint8_t> reply = UnitAnswers({IdentityRequest()}).at(0);
    // Every answer must match the reply byte for byte, so none of them is cut short or merged with
    // another.
    for (const InEvent& event : in.Events(MIM_LONGDATA))
        EXPECT_EQ(event.bytes, reply);
    in.CloseAll();
    EXPECT_EQ(mm.midiOutClose(out), MMSYSERR_NOERROR);
}

TEST_F(MidiTraffic, AnswerLongerThanABufferIsSplitAcrossBuffersWithoutWritingPastEither)
{
    const HMIDIOUT out = OpenOut();
    CInRecorder in;
    ASSERT_EQ(in.Open(), MMSYSERR_NOERROR);
    // Two 8-byte buffers inside larger blocks whose tails must stay untouched.
    constexpr DWORD SIZE = 8;
    // Guard byte for the tails of the blocks: any byte the DLL writes past a buffer's 8 bytes
    // changes it.
    constexpr char GUARD = 0x5A;
    std::vector<char> blocks[2] = {std::vector<char>(64, GUARD), std::vector<char>(64, GUARD)};
    MIDIHDR headers[2] = {};
    for (int i = 0; i < 2; ++i) {
        headers[i].lpData = blocks[i].data();
        headers[i].dwBufferLength = SIZE;
        // The headers are prepared and queued here rather than by AddBuffer, which allocates each
        // buffer at exactly its own length and so leaves no tail to check.
        ASSERT_EQ(mm.midiInPrepareHeader(in.Handle(), &headers[i], sizeof(MIDIHDR)), MMSYSERR_NOERROR);
        ASSERT_EQ(mm.midiInAddBuffer(in.Handle(), &headers[i], sizeof(MIDIHDR)), MMSYSERR_NOERROR);
    }
    ASSERT_EQ(mm.midiInStart(in.Handle()), MMSYSERR_NOERROR);
    ASSERT_EQ(SendLong(out, IdentityRequest()), MMSYSERR_NOERROR);
    ASSERT_TRUE(in.WaitFor(MIM_LONGDATA, 2));

    const std::vector<std::uint8_t> reply = UnitAnswers({IdentityRequest()}).at(0);
    // The reply must be longer than 8 bytes, or no split happens and the test would prove nothing.
    ASSERT_GT(reply.size(), SIZE);
    const std::vector<InEvent> events = in.Events(MIM_LONGDATA);
    // The buffers are filled in the order they were queued, and the first one is filled all the
    // way.
    EXPECT_EQ(events[0].param1, reinterpret_cast<DWORD_PTR>(&headers[0]));
    EXPECT_EQ(events[1].param1, reinterpret_cast<DWORD_PTR>(&headers[1]));
    EXPECT_EQ(headers[0].dwBytesRecorded, SIZE);
    std::vector<std::uint8_t> joined = events[0].bytes;
    joined.insert(joined.end(), events[1].bytes.begin(), events[1].bytes.end());
    EXPECT_EQ(joined, reply);
    // 64 - 8 = 56 bytes of each block lie past its buffer and must all still hold the guard.
    for (const auto& block : blocks)
        EXPECT_EQ(std::count(block.begin() + SIZE, block.end(), GUARD), 64 - static_cast<int>(SIZE));

    // CloseAll unprepares only the headers the recorder made itself, so these two are unprepared
    // here.
    for (MIDIHDR& header : headers)
        EXPECT_EQ(mm.midiInUnprepareHeader(in.Handle(), &header, sizeof(MIDIHDR)), MMSYSERR_NOERROR);
    in.CloseAll();
    EXPECT_EQ(mm.midiOutClose(out), MMSYSERR_NOERROR);
}

// As with WinMM and our layer on Linux: a SysEx that arrives while no buffer is
// queued is lost; the next one fills the buffer queued meanwhile, whole.
TEST_F(MidiTraffic, AnswerWithNoBufferQueuedIsLostAndTheNextArrivesWhole)
{
    const HMIDIOUT out = OpenOut();
    CInRecorder in;
    ASSERT_EQ(in.Open(), MMSYSERR_NOERROR);
    // Started with no buffer queued, so the first answer has nowhere to go.
    ASSERT_EQ(mm.midiInStart(in.Handle()), MMSYSERR_NOERROR);
    ASSERT_EQ(SendLong(out, IdentityRequest()), MMSYSERR_NOERROR);
    Sleep(QUIET_MS); // the first answer falls due and arrives to no buffer
    in.AddBuffer(256);
    ASSERT_EQ(SendLong(out, IdentityRequest()), MMSYSERR_NOERROR);
    ASSERT_TRUE(in.WaitFor(MIM_LONGDATA, 1));
    // A second quiet wait makes sure no late event turns up after the expected one.
    Sleep(QUIET_MS);
    const std::vector<InEvent> events = in.Events(MIM_LONGDATA);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events.at(0).bytes, UnitAnswers({IdentityRequest()}).at(0));
    EXPECT_TRUE(in.Events(MIM_LONGERROR).empty()) << "the lost answer left a part in the buffer";
    in.CloseAll();
    EXPECT_EQ(mm.midiOutClose(out), MMSYSERR_NOERROR);
}

TEST_F(MidiTraffic, ResetHandsEveryQueuedBufferBackEmptyAndInOrder)
{
    CInRecorder in;
    ASSERT_EQ(in.Open(), MMSYSERR_NOERROR);
    // Two buffers, queued in this order, are both still waiting when reset is called.
    MIDIHDR& first = in.AddBuffer(64);
    MIDIHDR& second = in.AddBuffer(64);
    ASSERT_EQ(mm.midiInStart(in.Handle()), MMSYSERR_NOERROR);

    // Queued buffers keep the port open and stay prepared.
    EXPECT_EQ(mm.midiInClose(in.Handle()), MIDIERR_STILLPLAYING);
    EXPECT_EQ(mm.midiInUnprepareHeader(in.Handle(), &first, sizeof(MIDIHDR)), MIDIERR_STILLPLAYING);
    // Queuing a header that is already in the queue is refused in the same way.
    EXPECT_EQ(mm.midiInAddBuffer(in.Handle(), &first, sizeof(MIDIHDR)), MIDIERR_STILLPLAYING);

    // The reset must hand back both buffers through the callback before it returns, since the
    // events are read straight after it.
    ASSERT_EQ(mm.midiInReset(in.Handle()), MMSYSERR_NOERROR);
    const std::vector<InEvent> events = in.Events(MIM_LONGDATA);
    ASSERT_EQ(events.size(), 2u) << "handed back before midiInReset returns";
    EXPECT_EQ(events[0].param1, reinterpret_cast<DWORD_PTR>(&first));
    EXPECT_EQ(events[1].param1, reinterpret_cast<DWORD_PTR>(&second));
    for (const MIDIHDR* header : {&first, &second}) {
        // Handed back by the reset, each buffer holds no bytes but is marked done and is out of
        // the queue.
        EXPECT_EQ(header->dwBytesRecorded, 0u);
        EXPECT_NE(header->dwFlags & MHDR_DONE, 0u);
        EXPECT_EQ(header->dwFlags & MHDR_INQUEUE, 0u);
    }
    in.CloseAll();
}

TEST_F(MidiTraffic, StopKeepsEmptyBuffersQueued)
{
    CInRecorder in;
    ASSERT_EQ(in.Open(), MMSYSERR_NOERROR);
    MIDIHDR& buffer = in.AddBuffer(64);
    ASSERT_EQ(mm.midiInStart(in.Handle()), MMSYSERR_NOERROR);
    // A stop ends delivery but, unlike a reset, hands nothing back.
    ASSERT_EQ(mm.midiInStop(in.Handle()), MMSYSERR_NOERROR);
    EXPECT_TRUE(in.Events(MIM_LONGDATA).empty());
    EXPECT_NE(buffer.dwFlags & MHDR_INQUEUE, 0u);
    // The buffer is still queued, so the close is refused; CloseAll then resets, unprepares and
    // closes.
    EXPECT_EQ(mm.midiInClose(in.Handle()), MIDIERR_STILLPLAYING);
    in.CloseAll();
}

TEST_F(MidiTraffic, AnswersWhileTheInputIsNotStartedAreLost)
{
    const HMIDIOUT out = OpenOut();
    CInRecorder in;
    ASSERT_EQ(in.Open(), MMSYSERR_NOERROR);
    // The buffer is queued but the input has not been started.
    in.AddBuffer(256);
    ASSERT_EQ(SendLong(out, IdentityRequest()), MMSYSERR_NOERROR);
    Sleep(QUIET_MS); // its answer falls due while the input is stopped
    // Only the request sent after the start gets its answer through.
    ASSERT_EQ(mm.midiInStart(in.Handle()), MMSYSERR_NOERROR);
    // Requeuing is turned on only now, so that the buffer is kept queued for any further answer
    // rather than for the lost one.
    in.RequeueFromCallback(true);
    ASSERT_EQ(SendLong(out, IdentityRequest()), MMSYSERR_NOERROR);
    ASSERT_TRUE(in.WaitFor(MIM_LONGDATA, 1));
    // CloseAll's reset hands the requeued buffer back empty as another MIM_LONGDATA, which is why
    // the count below skips events with no bytes.
    in.CloseAll();
    EXPECT_EQ(mm.midiOutClose(out), MMSYSERR_NOERROR);
    std::size_t answers = 0;
    for (const InEvent& event : in.Events(MIM_LONGDATA))
        answers += event.bytes.empty() ? 0 : 1;
    EXPECT_EQ(answers, 1u) << "the answer that fell due before midiInStart was delivered";
}

TEST_F(MidiTraffic, ShortMessagesReachTheUnitByTheirStatusLength)
{
    const HMIDIOUT out = OpenOut();
    // Set after the open, so the unit's record of what it received goes to this file.
    SetVariable("LUMORA_SIM_RECORD", TempPath("short.txt").c_str());
    // Low byte 0 is not a status byte, and no status has been sent yet that running status could
    // reuse.
    EXPECT_EQ(mm.midiOutShortMsg(out, 0x000000), MMSYSERR_INVALPARAM) << "no status byte, none running";
    // Program change: 2 bytes; the third byte of the DWORD must not be sent.
    EXPECT_EQ(mm.midiOutShortMsg(out, 0x7F05C0), MMSYSERR_NOERROR);
    // Running status: the data byte alone, sent with the status before it (2 bytes).
    EXPECT_EQ(mm.midiOutShortMsg(out, 0x7F0006), MMSYSERR_NOERROR);
    // 0xF0 opens a SysEx, which can only be sent through a long message.
    EXPECT_EQ(mm.midiOutShortMsg(out, 0x0000F0), MMSYSERR_INVALPARAM) << "SysEx needs a header";
    ASSERT_EQ(mm.midiOutClose(out), MMSYSERR_NOERROR);
    // The record file is read only after the output has been closed.
    const std::vector<std::uint8_t> record = ReadFile(TempPath("short.txt"));
    const std::string text(record.begin(), record.end());
    // The unit counts bytes outside SysEx as garbage: 2 + 2, and none of the refused ones.
    EXPECT_NE(text.find("garbage 4\n"), std::string::npos) << text;
    // The file name carries the process id, so only this run's file is removed.
    DeleteFileA(TempPath("short.txt").c_str());
}

TEST_F(MidiTraffic, CloseWaitsForACallbackRunningOnTheDeliveryThread)
{
    struct Blocker {
        // Both events are manual-reset, so once set they stay set for every wait that follows.
        HANDLE entered = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        HANDLE release = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        std::atomic<bool> left{false};
        ~Blocker()
        {
            CloseHandle(entered);
            CloseHandle(release);
        }
        static void CALLBACK Callback(HMIDIIN, UINT message, DWORD_PTR instance, DWORD_PTR, DWORD_PTR)
        {
            auto* self = reinterpret_cast<Blocker*>(instance);
            // Other messages such as MIM_OPEN return at once, so only the delivery of data is
            // held.
            if (message != MIM_LONGDATA)
                return;
            SetEvent(self->entered);
            // The hold is bounded by WAIT_MS, so a close that never waits cannot leave the
            // callback stuck for good.
            WaitForSingleObject(self->release, WAIT_MS);
            self->left.store(true);
        }
    } blocker;

    const HMIDIOUT out = OpenOut();
    HMIDIIN in = nullptr;
    ASSERT_EQ(mm.midiInOpen(&in, 0, reinterpret_cast<DWORD_PTR>(&Blocker::Callback),
                            reinterpret_cast<DWORD_PTR>(&blocker), CALLBACK_FUNCTION),
              MMSYSERR_NOERROR);
    std::vector<char> data(64);
    MIDIHDR header{};
    header.lpData = data.data();
    header.dwBufferLength = 64;
    ASSERT_EQ(mm.midiInPrepareHeader(in, &header, sizeof(header)), MMSYSERR_NOERROR);
    ASSERT_EQ(mm.midiInAddBuffer(in, &header, sizeof(header)), MMSYSERR_NOERROR);
    ASSERT_EQ(mm.midiInStart(in), MMSYSERR_NOERROR);
    ASSERT_EQ(SendLong(out, IdentityRequest()), MMSYSERR_NOERROR);
    // Once this wait returns, the callback is running on the delivery thread and is held there.
    ASSERT_EQ(WaitForSingleObject(blocker.entered, WAIT_MS), WAIT_OBJECT_0);

    // The buffer is back (done) while the callback still runs: close is allowed, but must wait.
    ASSERT_EQ(mm.midiInUnprepareHeader(in, &header, sizeof(header)), MMSYSERR_NOERROR);
    std::atomic<bool> leftWhenClosed{false};
    HANDLE closed = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    // The close runs on a thread of its own because it is expected to block until the callback
    // returns.
    std::thread closer([&] {
        EXPECT_EQ(mm.midiInClose(in), MMSYSERR_NOERROR);
        // Records whether the callback had already finished at the moment the close came back.
        leftWhenClosed.store(blocker.left.load());
        SetEvent(closed);
    });
    // While the callback is held, the close must not come back.
    EXPECT_EQ(WaitForSingleObject(closed, 200), static_cast<DWORD>(WAIT_TIMEOUT));
    // Letting the callback go lets the close finish, and the join then waits for the closing
    // thread to end.
    SetEvent(blocker.release);
    closer.join();
    CloseHandle(closed);
    EXPECT_TRUE(leftWhenClosed.load()) << "midiInClose returned while the callback ran";
    EXPECT_EQ(mm.midiOutClose(out), MMSYSERR_NOERROR);
}

} // namespace
} // namespace simdll_test
