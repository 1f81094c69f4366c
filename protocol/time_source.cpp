/*
 * Real-time waits: an event wait forwards to the event itself, and a pause sleeps the calling
 * thread.
 */
#include "protocol/time_source.h"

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

ITimeSource& SystemTimeSource()
{
    // Built on the first call and shared by every caller.
    static CSystemTimeSource source;
    return source;
}

} // namespace dravo
