// Helpers of the JACK tests: devices by name, connecting to a peer, sending as the
// output port does.
#pragma once

#include "callback_recorder.h"

#include <string>
#include <unistd.h>

namespace dravo::winmm::test {

// Builds names that differ across processes and across calls in one process. For example,
// UniqueName("peer") in process 4321 gives "winmm-peer-4321-1", and the next call gives
// "winmm-peer-4321-2".
inline std::string UniqueName(const char* what)
{
    static int counter = 0;
    return std::string("winmm-") + what + "-" + std::to_string(getpid()) + "-" + std::to_string(++counter);
}

// Searches the current output or input list for a caps name that equals `name` exactly and returns
// the first match's id. Returns -1 when no device matches. A device whose caps query fails is
// skipped.
inline int FindDevice(bool output, const std::string& name)
{
    const UINT count = output ? midiOutGetNumDevs() : midiInGetNumDevs();
    for (UINT id = 0; id < count; ++id) {
        if (output) {
            MIDIOUTCAPSA caps{};
            if (midiOutGetDevCapsA(id, &caps, sizeof caps) == MMSYSERR_NOERROR && name == caps.szPname)
                return static_cast<int>(id);
        } else {
            MIDIINCAPSA caps{};
            if (midiInGetDevCapsA(id, &caps, sizeof caps) == MMSYSERR_NOERROR && name == caps.szPname)
                return static_cast<int>(id);
        }
    }
    return -1;
}

// Opens our output to the peer's input and our input from the peer's output.
struct Connection {
    HMIDIOUT out = nullptr;
    HMIDIIN in = nullptr;
};

// Both directions are looked up under the one peer name. If either is missing, that counts as a
// test failure and both handles are returned null. Only the input reports through `recorder`; the
// output opens without a callback.
inline Connection ConnectTo(const std::string& peerName, CallbackRecorder& recorder)
{
    Connection connection;
    const int outId = FindDevice(true, peerName);
    const int inId = FindDevice(false, peerName);
    EXPECT_GE(outId, 0);
    EXPECT_GE(inId, 0);
    if (outId < 0 || inId < 0)
        return connection;
    EXPECT_EQ(midiOutOpen(&connection.out, static_cast<UINT>(outId), 0, 0, CALLBACK_NULL), MMSYSERR_NOERROR);
    EXPECT_EQ(midiInOpen(&connection.in, static_cast<UINT>(inId), recorder.Function(), recorder.Instance(),
                         CALLBACK_FUNCTION),
              MMSYSERR_NOERROR);
    return connection;
}

// Queues `buffer` at the input and starts it; false when any step is refused.
inline bool StartWithBuffer(HMIDIIN in, Header& buffer)
{
    return midiInPrepareHeader(in, &buffer.header, sizeof(MIDIHDR)) == MMSYSERR_NOERROR &&
           midiInAddBuffer(in, &buffer.header, sizeof(MIDIHDR)) == MMSYSERR_NOERROR &&
           midiInStart(in) == MMSYSERR_NOERROR;
}

// Sends one long message as an application would: prepare, queue, wait for done, unprepare. If the
// queue step fails, the header is unprepared before that code is returned. If WaitUntil gives up,
// the result is MMSYSERR_ERROR and the header is left prepared.
inline MMRESULT Send(HMIDIOUT out, Header& message)
{
    if (const MMRESULT rc = midiOutPrepareHeader(out, &message.header, sizeof(MIDIHDR)); rc != 0)
        return rc;
    if (const MMRESULT rc = midiOutLongMsg(out, &message.header, sizeof(MIDIHDR)); rc != 0) {
        midiOutUnprepareHeader(out, &message.header, sizeof(MIDIHDR));
        return rc;
    }
    if (!WaitUntil([&] { return message.Done(); }))
        return MMSYSERR_ERROR;
    return midiOutUnprepareHeader(out, &message.header, sizeof(MIDIHDR));
}

} // namespace dravo::winmm::test
