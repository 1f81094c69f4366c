// Bounded polling on WinMM's millisecond clock, for flags a device sets from
// a thread of its own.
#pragma once

#include "platform/api/winapi.h"

namespace dravo {

// Looks at `done` with 1 ms sleeps until `limitMs` after `start` (a
// timeGetTime reading); true once it holds.
template <typename Done>
bool PollUntilFrom(Done done, DWORD start, DWORD limitMs)
{
    while (!done()) {
        // Unsigned difference: right across the clock's wrap every 49.7 days.
        if (timeGetTime() - start >= limitMs)
            return done();
        Sleep(1);
    }
    return true;
}

// Looks at `done` with 1 ms sleeps for at most `limitMs`; true once it holds.
template <typename Done>
bool PollUntil(Done done, DWORD limitMs)
{
    return PollUntilFrom(done, timeGetTime(), limitMs);
}

} // namespace dravo
