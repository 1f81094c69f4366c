#include "platform/winmm/calls/device_list.h"

#include "platform/winmm/calls/backend_select.h"
#include "platform/winmm/emulation/device_names.h"

#include <array>
#include <mutex>

namespace dravo::winmm {
namespace {

struct KeptLists {
    std::mutex mutex;
    std::array<std::optional<std::vector<std::string>>, 2> names; // by direction
};

KeptLists& Kept()
{
    static KeptLists kept;
    return kept;
}

std::size_t Slot(Direction direction)
{
    return direction == Direction::Input ? 0 : 1;
}

} // namespace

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
        devices[i].name = names[i];
    KeptLists& kept = Kept();
    std::lock_guard lock(kept.mutex);
    kept.names[Slot(direction)] = std::move(names);
    return devices;
}

std::optional<std::string> DeviceName(Direction direction, unsigned deviceId)
{
    {
        KeptLists& kept = Kept();
        std::lock_guard lock(kept.mutex);
        const std::optional<std::vector<std::string>>& names = kept.names[Slot(direction)];
        if (names && deviceId < names->size())
            return (*names)[deviceId];
    }
    std::vector<ListedDevice> devices = ListDevices(direction);
    if (deviceId >= devices.size())
        return std::nullopt;
    return std::move(devices[deviceId].name);
}

void ForgetDeviceLists()
{
    KeptLists& kept = Kept();
    std::lock_guard lock(kept.mutex);
    for (auto& names : kept.names)
        names.reset();
}

std::optional<ListedDevice> FindDevice(Direction direction, unsigned deviceId)
{
    std::vector<ListedDevice> devices = ListDevices(direction);
    if (deviceId >= devices.size())
        return std::nullopt;
    return std::move(devices[deviceId]);
}

} // namespace dravo::winmm
