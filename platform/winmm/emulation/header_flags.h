// MIDIHDR flags are read by the application's thread (polling MHDR_DONE) while the
// layer's own threads change them, so every change goes through atomic_ref.
#pragma once

#include "platform/api/winapi.h"

#include <atomic>
#include <cstddef>

namespace dravo::winmm {

// Longest buffer a header may carry, as with WinMM.
inline constexpr DWORD MAX_HEADER_BUFFER = 65536;

inline DWORD HeaderFlags(MIDIHDR& header)
{
    return std::atomic_ref<DWORD>(header.dwFlags).load(std::memory_order_acquire);
}

inline void ChangeHeaderFlags(MIDIHDR& header, DWORD clear, DWORD set)
{
    std::atomic_ref<DWORD> flags(header.dwFlags);
    DWORD old = flags.load(std::memory_order_relaxed);
    while (!flags.compare_exchange_weak(old, (old & ~clear) | set, std::memory_order_acq_rel,
                                        std::memory_order_relaxed)) {
    }
}

// The header handed back: no longer queued and done, in one step, so that a caller
// who sees DONE may unprepare at once.
inline void HandBack(MIDIHDR& header)
{
    ChangeHeaderFlags(header, MHDR_INQUEUE, MHDR_DONE);
}

// Checks shared by prepare/unprepare/queue calls for a header and its size argument.
inline MMRESULT CheckHeader(const MIDIHDR* header, UINT headerSize)
{
    if (header == nullptr || headerSize < sizeof(MIDIHDR))
        return MMSYSERR_INVALPARAM;
    return MMSYSERR_NOERROR;
}

inline MMRESULT CheckHeaderBuffer(const MIDIHDR& header)
{
    if (header.lpData == nullptr || header.dwBufferLength == 0 || header.dwBufferLength > MAX_HEADER_BUFFER)
        return MMSYSERR_INVALPARAM;
    return MMSYSERR_NOERROR;
}

// A header handed to a device (midiOutLongMsg, midiInAddBuffer) must be
// prepared and not queued already, as WinMM answers for each direction.
inline MMRESULT CheckHeaderToQueue(MIDIHDR& header)
{
    const DWORD flags = HeaderFlags(header);
    if (!(flags & MHDR_PREPARED))
        return MIDIERR_UNPREPARED;
    if (flags & MHDR_INQUEUE)
        return MIDIERR_STILLPLAYING;
    return CheckHeaderBuffer(header);
}

// Prepare and unprepare are the same for both directions once the handle is known.
// Preparing twice is allowed; an unprepared header unprepares quietly, as with WinMM.
inline MMRESULT PrepareHeader(MIDIHDR* header, UINT headerSize)
{
    if (const MMRESULT rc = CheckHeader(header, headerSize); rc != MMSYSERR_NOERROR)
        return rc;
    if (const MMRESULT rc = CheckHeaderBuffer(*header); rc != MMSYSERR_NOERROR)
        return rc;
    if (HeaderFlags(*header) & MHDR_PREPARED)
        return MMSYSERR_NOERROR;
    ChangeHeaderFlags(*header, MHDR_DONE | MHDR_INQUEUE, MHDR_PREPARED);
    return MMSYSERR_NOERROR;
}

inline MMRESULT UnprepareHeader(MIDIHDR* header, UINT headerSize)
{
    if (const MMRESULT rc = CheckHeader(header, headerSize); rc != MMSYSERR_NOERROR)
        return rc;
    const DWORD flags = HeaderFlags(*header);
    if (!(flags & MHDR_PREPARED))
        return MMSYSERR_NOERROR;
    if (flags & MHDR_INQUEUE)
        return MIDIERR_STILLPLAYING;
    ChangeHeaderFlags(*header, MHDR_PREPARED, 0);
    return MMSYSERR_NOERROR;
}

} // namespace dravo::winmm
