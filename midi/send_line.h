// Makes an output device's midiOutLongMsg calls on a thread of its own. A
// driver may return from that call only once the data is out (the USB-MIDI
// class driver does, at its transfer rate), so a unit that stops taking data
// would hold the caller inside it; here it holds only this thread, and the
// caller waits for as long as it chooses.
#pragma once

#include "platform/api/winapi.h"

#include <memory>
#include <thread>

namespace dravo {

// One call handed to the line.
class CLongCall;

class CSendLine {
public:
    CSendLine();
    // Ends the thread. One still inside a call is left to finish it on its own,
    // and then closes the devices handed to CloseWhenFree.
    ~CSendLine();
    CSendLine(const CSendLine&) = delete;
    CSendLine& operator=(const CSendLine&) = delete;

    // Queues midiOutLongMsg(handle, header); calls run one at a time in the
    // order queued. Null when no thread could be started.
    std::shared_ptr<CLongCall> Queue(HMIDIOUT handle, MIDIHDR* header);
    // Waits in real time, up to `limitMs`, until the call has returned.
    bool WaitReturned(const CLongCall& call, DWORD limitMs) const;
    static bool Returned(const CLongCall& call);
    // The call's result; meaningful once it has returned.
    static MMRESULT Result(const CLongCall& call);
    // Takes a call off the queue before it is made: true when it never will be.
    bool Withdraw(CLongCall& call);
    // The caller gave up on a call that is still running.
    void Abandon(CLongCall& call);
    // A call given up on has not returned yet: the device is wedged.
    bool Wedged() const;
    // A call on `handle` is queued or running.
    bool Busy(HMIDIOUT handle) const;
    // Waits in real time, up to `limitMs`, until no call on `handle` is queued or running.
    bool WaitFree(HMIDIOUT handle, DWORD limitMs) const;
    // False when no call on `handle` is queued or running; otherwise the line
    // closes the device once the last of them has returned.
    bool CloseWhenFree(HMIDIOUT handle);

private:
    struct Shared;
    static void Run(const std::shared_ptr<Shared>& shared);

    std::shared_ptr<Shared> m_shared;
    // Started by the first Queue, under the shared lock.
    std::thread m_thread;
};

} // namespace dravo
