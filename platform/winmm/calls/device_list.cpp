#include "platform/winmm/calls/device_list.h"

#include "platform/winmm/calls/backend_select.h"
#include "platform/winmm/emulation/device_names.h"

namespace dravo::winmm {

std::vector<ListedDevice> ListDevices(Direction direction)
{
    std::vector<ListedDevice> devices;
    for (IBackend* backend : ActiveBackends()) {
        for (DeviceEntry& entry : backend->List(direction))
            devices.push_back({backend, std::move(entry), {}});
    }
    std::vector<std::string> raw;
    raw.reserve(devices.size());
    for (const ListedDevice& device : devices)
        raw.push_back(device.entry.name);
    std::vector<std::string> names = MakeDeviceNames(raw);
    for (std::size_t i = 0; i < devices.size(); ++i)
        devices[i].name = std::move(names[i]);
    return devices;
}

std::optional<ListedDevice> FindDevice(Direction direction, unsigned deviceId)
{
    std::vector<ListedDevice> devices = ListDevices(direction);
    if (deviceId >= devices.size())
        return std::nullopt;
    return std::move(devices[deviceId]);
}

} // namespace dravo::winmm
