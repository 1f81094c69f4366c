// The device lists: one input and one output, both the simulated unit.
#pragma once

#include "sim/winmm_dll/win.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace dravo::simdll {

// The maker and product ids WinMM reserves for "not registered".
inline constexpr WORD UNREGISTERED_ID = 0xFFFF;

// Device 0 only; the mapper and every other number are refused.
inline bool IsOurDevice(UINT_PTR id)
{
    return id == 0;
}

// Copies the device's name into a caps structure's szPname, cut to fit.
void FillName(char (&name)[MAXPNAMELEN]);

// midiInGetDevCapsA and midiOutGetDevCapsA once the device (or an open handle
// standing for it) is known: `full` with the name filled in, and of it only
// what fits in `size` bytes, as with WinMM.
template <class Caps>
MMRESULT CopyCaps(Caps full, Caps* caps, UINT size)
{
    if (caps == nullptr)
        return MMSYSERR_INVALPARAM;
    full.wMid = UNREGISTERED_ID;
    full.wPid = UNREGISTERED_ID;
    full.vDriverVersion = 0x0100;
    FillName(full.szPname);
    std::memcpy(caps, &full, std::min<std::size_t>(size, sizeof(full)));
    return MMSYSERR_NOERROR;
}

} // namespace dravo::simdll
