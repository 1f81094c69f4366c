#include "platform/winmm/calls/devices.h"

#include "platform/winmm/emulation/process_lifetime.h"

#include <atomic>

namespace dravo::winmm {

std::uintptr_t NextHandleValue()
{
    // Far from small numbers and never reused, and one count for both directions:
    // a stale handle, or one of the other direction, finds nothing.
    static std::atomic<std::uintptr_t> next{0x10000};
    return next.fetch_add(0x10);
}

HandleTable<OutputDevice>& OpenOutputs()
{
    return ProcessLifetime<HandleTable<OutputDevice>>();
}

HandleTable<InputDevice>& OpenInputs()
{
    return ProcessLifetime<HandleTable<InputDevice>>();
}

} // namespace dravo::winmm
