// The device lists: one input and one output, both the simulated unit.
#pragma once

#include "sim/winmm_dll/win.h"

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

} // namespace dravo::simdll
