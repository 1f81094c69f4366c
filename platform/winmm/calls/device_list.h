// The devices of every active backend in one list whose position is the WinMM
// device id: ALSA rawmidi devices first, then JACK ports, then fake devices, each
// backend in its own stable order. The list is made afresh on every call, as WinMM
// counts devices "at this moment".
#pragma once

#include "platform/winmm/emulation/backend.h"

#include <optional>
#include <string>
#include <vector>

namespace dravo::winmm {

struct ListedDevice {
    IBackend* backend;
    DeviceEntry entry;
    std::string name; // shortened and numbered
};

std::vector<ListedDevice> ListDevices(Direction direction);
std::optional<ListedDevice> FindDevice(Direction direction, unsigned deviceId);

} // namespace dravo::winmm
