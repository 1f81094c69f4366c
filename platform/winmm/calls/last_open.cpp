/*
 * Keeps the result of the latest input or output open in one atomic, so any thread can ask why it
 * failed.
 */
#include "platform/winmm/calls/last_open.h"

#include <atomic>

namespace dravo::winmm {
namespace {

std::atomic<MMRESULT> g_lastOpen{MMSYSERR_NOERROR};

} // namespace

MMRESULT RecordOpenResult(MMRESULT result) noexcept
{
    // Successes are stored too, so a working open clears an earlier failure.
    g_lastOpen.store(result);
    return result;
}

MMRESULT LastOpenResult() noexcept
{
    return g_lastOpen.load();
}

bool LastOpenFoundDeviceHeld() noexcept
{
    return LastOpenResult() == MMSYSERR_ALLOCATED;
}

} // namespace dravo::winmm
