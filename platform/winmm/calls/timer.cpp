// time* for builds without WinMM.
#include "platform/api/winapi.h"

#include "platform/winmm/emulation/clock.h"
#include "platform/winmm/emulation/timer_service.h"

#include <map>
#include <mutex>

using namespace dravo::winmm;

namespace {

// The range offered in caps and enforced by timeBeginPeriod and timeSetEvent, in milliseconds.
constexpr UINT PERIOD_MIN = 1;
constexpr UINT PERIOD_MAX = 1'000'000;

std::mutex g_periodMutex;
// Maps each period to how many times it was begun, so nested begin and end calls pair up.
std::map<UINT, unsigned> g_periods; // resolutions asked for and not yet given back

} // namespace

extern "C" MMRESULT WINAPI timeGetDevCaps(LPTIMECAPS caps, UINT capsSize)
{
    // A buffer smaller than TIMECAPS is refused rather than partly filled.
    if (caps == nullptr || capsSize < sizeof(TIMECAPS))
        return TIMERR_NOCANDO;
    caps->wPeriodMin = PERIOD_MIN;
    caps->wPeriodMax = PERIOD_MAX;
    return TIMERR_NOERROR;
}

// The resolution is only counted: the timer thread sleeps to the millisecond anyway.
extern "C" MMRESULT WINAPI timeBeginPeriod(UINT period)
{
    if (period < PERIOD_MIN || period > PERIOD_MAX)
        return TIMERR_NOCANDO;
    std::lock_guard lock(g_periodMutex);
    // Example: timeBeginPeriod(1) twice followed by timeEndPeriod(1) once leaves a count of 1.
    ++g_periods[period];
    return TIMERR_NOERROR;
}

extern "C" MMRESULT WINAPI timeEndPeriod(UINT period)
{
    std::lock_guard lock(g_periodMutex);
    const auto found = g_periods.find(period);
    // Ending a period that was never begun, or was already ended as often as begun, fails.
    if (found == g_periods.end())
        return TIMERR_NOCANDO;
    if (--found->second == 0)
        g_periods.erase(found);
    return TIMERR_NOERROR;
}

extern "C" MMRESULT WINAPI timeSetEvent(UINT delay, UINT, LPTIMECALLBACK callback, DWORD_PTR user, UINT flags)
{
    // A return of 0 is WinMM's sign of failure, since no timer has id 0. The resolution argument
    // is unnamed and ignored.
    if (callback == nullptr || delay < PERIOD_MIN || delay > PERIOD_MAX)
        return 0;
    if (flags & (TIME_CALLBACK_EVENT_SET | TIME_CALLBACK_EVENT_PULSE))
        return 0; // only callback functions are offered here
    // Only the periodic flag is passed on; any other flag makes a one-shot event.
    return TimerService::Instance().SetEvent(delay, callback, user, (flags & TIME_PERIODIC) != 0);
}

extern "C" MMRESULT WINAPI timeKillEvent(UINT timerId)
{
    return TimerService::Instance().KillEvent(timerId);
}

extern "C" DWORD WINAPI timeGetTime()
{
    return MonotonicMilliseconds();
}
