// The process's open MIDI devices, by handle.
#pragma once

#include "platform/winmm/emulation/handle_table.h"
#include "platform/winmm/emulation/in_device.h"
#include "platform/winmm/emulation/out_device.h"

namespace dravo::winmm {

HandleTable<OutputDevice>& OpenOutputs();
HandleTable<InputDevice>& OpenInputs();

} // namespace dravo::winmm
