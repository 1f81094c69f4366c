#include "sim/winmm_dll/handle_table.h"

namespace dravo::simdll {

std::uintptr_t NextHandleValue()
{
    // Far from small numbers and never reused: a stale handle stays invalid.
    static std::uintptr_t next = 0x5100;
    next += 0x10;
    return next;
}

} // namespace dravo::simdll
