// Milliseconds of a steady clock, wrapping at 2^32 like timeGetTime.
#pragma once

#include "platform/api/winapi.h"

#include <chrono>

namespace dravo::winmm {

inline DWORD MonotonicMilliseconds()
{
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<DWORD>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

} // namespace dravo::winmm
