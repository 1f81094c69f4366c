/*
 * Copies the session's device name into a caps name field, keeping at most MAXPNAMELEN - 1
 * characters so that a terminating zero always fits.
 */
#include "sim/winmm_dll/device_caps.h"

#include "sim/winmm_dll/sim_session.h"

#include <algorithm>
#include <cstring>

namespace dravo::simdll {

void FillName(char (&name)[MAXPNAMELEN])
{
    const std::string text = CSimSession::Get().DeviceName();
    const std::size_t count = std::min(text.size(), sizeof(name) - 1);
    std::memcpy(name, text.data(), count);
    name[count] = '\0';
}

} // namespace dravo::simdll
