// The Win32 and WinMM declarations, with the import markers off: this DLL
// defines the WinMM calls itself, so they must not be declared dllimport.
#pragma once

#ifndef _WINMM_
#define _WINMM_
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <mmsystem.h>

#include <atomic>
#include <cstdint>

namespace dravo::simdll {

// Largest buffer a MIDI header may carry, as with WinMM.
inline constexpr DWORD MAX_BUFFER = 65536;

// The application polls dwFlags from its own thread while ours change it.
inline DWORD LoadFlags(MIDIHDR& header)
{
    return std::atomic_ref<DWORD>(header.dwFlags).load(std::memory_order_acquire);
}

inline void ChangeFlags(MIDIHDR& header, DWORD clear, DWORD set)
{
    std::atomic_ref<DWORD> flags(header.dwFlags);
    DWORD old = flags.load(std::memory_order_relaxed);
    while (!flags.compare_exchange_weak(old, (old & ~clear) | set, std::memory_order_acq_rel,
                                        std::memory_order_relaxed)) {
    }
}

// Checks common to every call that takes a header and its size.
inline MMRESULT CheckHeader(const MIDIHDR* header, UINT size)
{
    if (header == nullptr || size < sizeof(MIDIHDR))
        return MMSYSERR_INVALPARAM;
    if (header->lpData == nullptr || header->dwBufferLength == 0 || header->dwBufferLength > MAX_BUFFER)
        return MMSYSERR_INVALPARAM;
    return MMSYSERR_NOERROR;
}

} // namespace dravo::simdll
