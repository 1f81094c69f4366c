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

// The header rules (flags changed atomically, checks of a header and its
// buffer, prepare and unprepare) are those of our WinMM layer.
#include "platform/winmm/core/header_flags.h"

namespace dravo::simdll {

using winmm::ChangeHeaderFlags;
using winmm::HeaderFlags;

// The checks of every call that takes a header to fill or send.
inline MMRESULT CheckHeader(const MIDIHDR* header, UINT size)
{
    if (const MMRESULT rc = winmm::CheckHeader(header, size); rc != MMSYSERR_NOERROR)
        return rc;
    return winmm::CheckHeaderBuffer(*header);
}

} // namespace dravo::simdll
