// The devices of every active backend in one list whose position is the WinMM
// device id: ALSA rawmidi devices first, then JACK ports, then fake devices, each
// backend in its own stable order. The count and every open list afresh, as WinMM
// counts devices "at this moment"; a caps query names a device from the newest
// list, once per id, so reading a list (the count, then the caps of each id)
// asks every backend once, and asking an id again sees the devices as they are.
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

// Lists afresh and keeps the names as the newest list.
std::vector<ListedDevice> ListDevices(Direction direction);
// The device to open: from a list made afresh.
std::optional<ListedDevice> FindDevice(Direction direction, unsigned deviceId);
// The name caps give for `deviceId`: from the newest list when it has the id
// and has not given its name yet; otherwise from a list made afresh.
std::optional<std::string> DeviceName(Direction direction, unsigned deviceId);
// Forgets the newest lists; the backends chosen have changed.
void ForgetDeviceLists();

} // namespace dravo::winmm
