/*
 * Runs timeSetEvent timers on one thread that starts with the first event. SetEvent stores an
 * event under a free nonzero id and wakes Loop. Loop waits for the earliest due time, runs that
 * callback without the lock, then reschedules a periodic event or erases a one-shot one. KillEvent
 * erases the event and, unless called from the loop thread itself, waits until a tick of that id
 * has finished.
 */
#include "platform/winmm/emulation/timer_service.h"

#include "platform/winmm/emulation/process_lifetime.h"

#include <algorithm>

namespace dravo::winmm {

TimerService& TimerService::Instance()
{
    return ProcessLifetime<TimerService>();
}

// The thread is joined only if some SetEvent started it; on Windows the object from Instance is
// never destroyed.
TimerService::~TimerService()
{
    if (m_thread.joinable()) {
        {
            const std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }
}

UINT TimerService::SetEvent(UINT delay, LPTIMECALLBACK callback, DWORD_PTR user, bool periodic)
{
    std::lock_guard lock(m_mutex);
    UINT id = m_nextId;
    // Skips 0, which callers read as failure, and ids still in use: when m_nextId has wrapped from
    // the largest UINT to 0, the search starts at 0 and hands out 1 or the next free id.
    while (id == 0 || m_events.contains(id))
        ++id;
    m_nextId = id + 1;
    const std::chrono::milliseconds period(delay);
    m_events[id] = Event{Clock::now() + period, period, periodic, callback, user};
    // Makes a Loop sleeping in wait_until pick the earliest event again, since this one may be due
    // sooner.
    m_scheduleChanged = true;
    if (!m_thread.joinable())
        m_thread = std::thread([this] { Loop(); });
    m_changed.notify_all();
    return id;
}

MMRESULT TimerService::KillEvent(UINT id)
{
    std::unique_lock lock(m_mutex);
    if (m_events.erase(id) == 0)
        return MMSYSERR_INVALPARAM;
    m_scheduleChanged = true;
    m_changed.notify_all();
    // From inside a tick (of this event or another) nothing can be running elsewhere.
    if (m_threadId.load() != std::this_thread::get_id())
        m_changed.wait(lock, [this, id] { return m_running != id; });
    return MMSYSERR_NOERROR;
}

void TimerService::Loop()
{
    m_threadId.store(std::this_thread::get_id());
    std::unique_lock lock(m_mutex);
    while (!m_stopping) {
        if (m_events.empty()) {
            m_changed.wait(lock, [this] { return m_stopping || !m_events.empty(); });
            continue;
        }
        const auto next = std::min_element(m_events.begin(), m_events.end(),
                                           [](const auto& a, const auto& b) { return a.second.due < b.second.due; });
        // A copy: the event may be killed, and its node freed, while this thread waits.
        const Clock::time_point due = next->second.due;
        if (Clock::now() < due) {
            // Cleared before waiting, so only a change made during this wait cuts it short.
            m_scheduleChanged = false;
            m_changed.wait_until(lock, due, [this] { return m_stopping || m_scheduleChanged; });
            continue;
        }
        const UINT id = next->first;
        // Copied because the callback runs unlocked and may be erased meanwhile.
        const Event event = next->second;
        m_running = id;
        lock.unlock();
        event.callback(id, 0, event.user, 0, 0);
        lock.lock();
        m_running = 0;
        // Looked up again: the callback or another thread may have killed the event.
        const auto still = m_events.find(id);
        if (still != m_events.end()) {
            // For example, due at 100 ms with a 10 ms period and finished at 125 ms, the next tick
            // is due at 125 ms.
            if (event.periodic) {
                // A tick that took longer than its period is followed at once, not by a burst.
                still->second.due = std::max(event.due + event.period, Clock::now());
            } else {
                m_events.erase(still);
            }
        }
        m_changed.notify_all();
    }
}

} // namespace dravo::winmm
