// The process's open MIDI devices, by handle.
#pragma once

#include "platform/winmm/core/handle_table.h"
#include "platform/winmm/core/in_device.h"
#include "platform/winmm/core/out_device.h"

namespace dravo::winmm {

HandleTable<OutputDevice>& OpenOutputs();
HandleTable<InputDevice>& OpenInputs();

} // namespace dravo::winmm
