/*
 * Keeps one process-wide handle table per direction, each a function-local static built on first
 * call.
 */
#include "platform/winmm/core/devices.h"

namespace dravo::winmm {

HandleTable<OutputDevice>& OpenOutputs()
{
    static HandleTable<OutputDevice> table;
    return table;
}

HandleTable<InputDevice>& OpenInputs()
{
    static HandleTable<InputDevice> table;
    return table;
}

} // namespace dravo::winmm
