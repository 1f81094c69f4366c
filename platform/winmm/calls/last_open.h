// What this process's last midiOutOpen or midiInOpen returned. WinMM's callers
// (the MIDI ports) only pass on whether an open worked; a front end asks here why
// it did not, to say more than the window's error box.
#pragma once

#include "platform/api/winapi.h"

namespace dravo::winmm {

// Returns `result`, after keeping it as the last open's result.
MMRESULT RecordOpenResult(MMRESULT result) noexcept;
// MMSYSERR_NOERROR before any open.
MMRESULT LastOpenResult() noexcept;
// The last open failed because another program holds the device (EBUSY on ALSA).
bool LastOpenFoundDeviceHeld() noexcept;

} // namespace dravo::winmm
