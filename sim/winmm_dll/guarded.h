// No exception may leave an exported call: the caller is C.
#pragma once

#include "sim/winmm_dll/win.h"

#include <new>

namespace dravo::simdll {

template <typename Body>
MMRESULT Guarded(Body body) noexcept
{
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return MMSYSERR_NOMEM;
    } catch (...) {
        return MMSYSERR_ERROR;
    }
}

} // namespace dravo::simdll
