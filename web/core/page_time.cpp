/*
 * Implements the page's time source as polling waits: each wait checks its condition first, then
 * hands the time left to the host until the deadline, and checks again whenever the host returns.
 */
#include "web/core/page_time.h"

#include "web/core/page_host.h"

namespace dravo::web {

namespace {

// Until `deadline`, or until `done` says there is no more to wait for.
template <class Done>
bool WaitUntil(std::uint64_t deadline, Done done)
{
    for (;;) {
        if (done())
            return true;
        const std::uint64_t now = static_cast<std::uint64_t>(HostNow());
        if (now >= deadline)
            return false;
        // HostWait may return early, so the loop looks at done again; deadline 1500 and now 1200
        // waits 300.
        HostWait(static_cast<std::uint32_t>(deadline - now));
    }
}

} // namespace

bool CPageTimeSource::WaitForEvent(CAutoResetEvent& event, std::uint32_t milliseconds)
{
    return WaitUntil(NowMs() + milliseconds, [&event] { return event.TryWait(); });
}

// Pause has no event to wait for, so only the deadline ends it.
void CPageTimeSource::Pause(std::uint32_t milliseconds)
{
    (void)WaitUntil(NowMs() + milliseconds, [] { return false; });
}

std::uint64_t CPageTimeSource::NowMs()
{
    return static_cast<std::uint64_t>(HostNow());
}

} // namespace dravo::web
