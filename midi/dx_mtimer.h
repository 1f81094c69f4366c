// A periodic WinMM timer event at the finest resolution the system offers.
// Ticks either call the owner's callback with its user value, or OnTimer.
#pragma once

#include "platform/api/winapi.h"

namespace dravo {

class CDxMTimer {
public:
    CDxMTimer();
    // Not virtual: owners hold timers by value. A derived class that overrides
    // OnTimer must call Stop in its own destructor, or a tick could run on a
    // half-destroyed object.
    ~CDxMTimer();
    CDxMTimer(const CDxMTimer&) = delete;
    CDxMTimer& operator=(const CDxMTimer&) = delete;

    // Replaces a running timer. Without `callback`, ticks call OnTimer and `user`
    // is not used. Returns the new event's id, 0 when the platform refused.
    UINT Start(UINT period, LPTIMECALLBACK callback, DWORD_PTR user);
    // When it returns, no tick runs any more and none will start. Always 1.
    // Never call it from inside a tick.
    int Stop();

    virtual void OnTimer() {}

    // Used when Start is given no callback; `user` is the timer.
    static void CALLBACK TimerCallback(UINT timerId, UINT message, DWORD_PTR user, DWORD_PTR reserved1,
                                       DWORD_PTR reserved2);

private:
    UINT m_timerId = 0;
    TIMECAPS m_caps{};
    // timeEndPeriod must match a timeBeginPeriod one for one.
    bool m_periodBegun = false;
};

} // namespace dravo
