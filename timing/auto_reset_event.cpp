/*
 * Keeps one signal flag under a mutex: Set raises it and wakes one waiter, and TryWait and WaitFor
 * take it by clearing it as they return true.
 */
#include "timing/auto_reset_event.h"

#include <chrono>

namespace dravo {

void CAutoResetEvent::Set()
{
    {
        std::lock_guard lock(m_mutex);
        m_signalled = true;
    }
    // The flag is set before the notify, so a waiter that has not started waiting yet still sees
    // it.
    m_cv.notify_one();
}

void CAutoResetEvent::Reset()
{
    std::lock_guard lock(m_mutex);
    m_signalled = false;
}

bool CAutoResetEvent::TryWait()
{
    std::lock_guard lock(m_mutex);
    const bool was = m_signalled;
    m_signalled = false;
    return was;
}

bool CAutoResetEvent::WaitFor(std::uint32_t milliseconds)
{
    std::unique_lock lock(m_mutex);
    // The predicate skips spurious wakes and returns at once when Set came first.
    if (!m_cv.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return m_signalled; }))
        return false;
    m_signalled = false;
    return true;
}

} // namespace dravo
