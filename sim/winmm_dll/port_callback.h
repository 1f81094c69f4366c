// How a port tells its owner about events (the callback kinds of midiInOpen /
// midiOutOpen), and the count of calls in flight that Close waits for.
// Calls are made without the session lock: the owner's callback may call
// back into us (the updater queues its buffer again from inside it).
#pragma once

#include "sim/winmm_dll/win.h"

#include <condition_variable>
#include <mutex>

namespace dravo::simdll {

class CPortCallback {
public:
    // False for callback kinds this DLL does not offer (window, thread).
    static bool Supported(DWORD openFlags);

    CPortCallback(DWORD openFlags, DWORD_PTR callback, DWORD_PTR instance);

    // `lock` holds the session lock; it is let go for the call and taken again.
    void Call(std::unique_lock<std::mutex>& lock, HANDLE handle, UINT message, DWORD_PTR param1,
              DWORD_PTR param2);
    // With the lock held: waits until no call of this port runs, other than
    // those this thread is inside of (a port closed from its own callback).
    void WaitIdle(std::unique_lock<std::mutex>& lock, std::condition_variable& changed) const;
    bool InsideCall() const { return OwnCalls() != 0; }

private:
    int OwnCalls() const;

    DWORD m_kind;
    DWORD_PTR m_callback;
    DWORD_PTR m_instance;
    int m_running = 0; // guarded by the session lock
};

} // namespace dravo::simdll
