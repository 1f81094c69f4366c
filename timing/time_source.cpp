/*
 * Real-time source: event waits block on the event itself, pauses sleep the thread, and NowMs
 * reads the steady clock, which never goes back when the wall clock is changed.
 */
#include "timing/time_source.h"

#include <chrono>
#include <thread>

namespace dravo {

bool CSystemTimeSource::WaitForEvent(CAutoResetEvent& event, std::uint32_t milliseconds)
{
    return event.WaitFor(milliseconds);
}

void CSystemTimeSource::Pause(std::uint32_t milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

std::uint64_t CSystemTimeSource::NowMs()
{
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

ITimeSource& SystemTimeSource()
{
    // Built once, thread-safely, on first call; every caller shares it.
    static CSystemTimeSource source;
    return source;
}

} // namespace dravo
