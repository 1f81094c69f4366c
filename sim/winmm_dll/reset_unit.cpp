// The one call WinMM does not have: a test asks for a fresh unit, and by
// finding it knows that this DLL, not the system's WinMM, is loaded.
#include "platform/api/winapi.h"
#include "sim/winmm_dll/sim_session.h"

using namespace dravo::simdll;

extern "C" MMRESULT WINAPI LumoraSimResetUnit()
{
    CSimSession& session = CSimSession::Get();
    const std::lock_guard lock(session.Mutex());
    // The unit of an open port stays: its owner is talking to it.
    return session.DiscardUnit() ? MMSYSERR_NOERROR : MMSYSERR_ALLOCATED;
}
