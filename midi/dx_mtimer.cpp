#include "midi/dx_mtimer.h"

#if defined(_WIN32) && !defined(TIME_KILL_SYNCHRONOUS)
#define TIME_KILL_SYNCHRONOUS 0x0100
#endif

namespace dravo {
namespace {

// On Windows a plain TIME_PERIODIC event may still tick after timeKillEvent;
// TIME_KILL_SYNCHRONOUS makes the kill synchronise with the timer thread so
// that no tick occurs once it has been called. A guard of our own could not
// cover a tick the platform starts after the timer object is gone.
constexpr UINT EVENT_FLAGS = TIME_PERIODIC | TIME_CALLBACK_FUNCTION | TIME_KILL_SYNCHRONOUS;

} // namespace

CDxMTimer::CDxMTimer()
{
    timeGetDevCaps(&m_caps, sizeof(m_caps));
}

CDxMTimer::~CDxMTimer()
{
    Stop();
}

UINT CDxMTimer::Start(UINT period, LPTIMECALLBACK callback, DWORD_PTR user)
{
    Stop();
    m_periodBegun = timeBeginPeriod(m_caps.wPeriodMin) == TIMERR_NOERROR;
    if (callback != nullptr)
        m_timerId = timeSetEvent(period, m_caps.wPeriodMin, callback, user, EVENT_FLAGS);
    else
        m_timerId = timeSetEvent(period, m_caps.wPeriodMin, &TimerCallback, reinterpret_cast<DWORD_PTR>(this),
                                 EVENT_FLAGS);
    if (m_timerId == 0)
        Stop(); // no timer, so no finer resolution held for it
    return m_timerId;
}

int CDxMTimer::Stop()
{
    if (m_timerId != 0)
        timeKillEvent(m_timerId);
    m_timerId = 0;
    if (m_periodBegun)
        timeEndPeriod(m_caps.wPeriodMin);
    m_periodBegun = false;
    return 1;
}

void CALLBACK CDxMTimer::TimerCallback(UINT, UINT, DWORD_PTR user, DWORD_PTR, DWORD_PTR)
{
    if (auto* timer = reinterpret_cast<CDxMTimer*>(user))
        timer->OnTimer();
}

} // namespace dravo
