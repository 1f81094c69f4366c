// Device names of JACK ports: the client's name, and the full port name only when
// the client has several ports in that direction.
#pragma once

#include "platform/winmm/core/backend.h"

#include <string>
#include <vector>

namespace dravo::winmm {

// `portNames` are full JACK names ("client:port") in the server's order; the key of
// each entry is its full port name.
std::vector<DeviceEntry> JackDeviceEntries(const std::vector<std::string>& portNames);

} // namespace dravo::winmm
