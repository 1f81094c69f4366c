// Timer events for timeSetEvent. One thread of the layer runs every tick of every
// event, as WinMM's timer thread does: ticks never overlap, and an event killed from
// inside any tick needs no wait. timeKillEvent from another thread returns only after
// a tick of that event in progress has returned, so no tick runs once it is back.
#pragma once

#include "platform/api/winapi.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace dravo::winmm {

class TimerService {
public:
    static TimerService& Instance();

    TimerService() = default;
    ~TimerService();
    TimerService(const TimerService&) = delete;
    TimerService& operator=(const TimerService&) = delete;

    // 0 when the event cannot be made.
    UINT SetEvent(UINT delay, LPTIMECALLBACK callback, DWORD_PTR user, bool periodic);
    MMRESULT KillEvent(UINT id);

private:
    using Clock = std::chrono::steady_clock;
    struct Event {
        Clock::time_point due;
        std::chrono::milliseconds period;
        bool periodic;
        LPTIMECALLBACK callback;
        DWORD_PTR user;
    };

    void Loop();

    std::mutex m_mutex;
    // A plain condition variable and a stop flag under m_mutex: the stop-token
    // wait of condition_variable_any was seen to miss its wake-up under Wine.
    std::condition_variable m_changed;
    std::map<UINT, Event> m_events;
    UINT m_nextId = 1;
    UINT m_running = 0; // event whose tick runs now
    bool m_scheduleChanged = false;
    bool m_stopping = false; // the thread is to end
    std::atomic<std::thread::id> m_threadId{};
    std::thread m_thread;
};

} // namespace dravo::winmm
