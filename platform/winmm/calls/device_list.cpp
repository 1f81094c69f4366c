/*
 * Builds one numbered device list per direction from every active backend, and keeps the newest
 * names for caps queries. ListDevices replaces the kept list each time it runs. DeviceName hands
 * out each kept name once and lists afresh for an id asked again. FindDevice always lists afresh,
 * so an open sees the devices as they are now. ForgetDeviceLists clears both kept lists when the
 * choice of backends changes.
 */
#include "platform/winmm/calls/device_list.h"

#include "platform/winmm/calls/backend_select.h"
#include "platform/winmm/emulation/device_names.h"

#include <array>
#include <mutex>

namespace dravo::winmm {
namespace {

// The newest list of each direction, and which of its names a caps query has
// had: a list is read once (a count, then the caps of each id), so asking for
// an id again lists afresh.
struct KeptList {
    std::vector<std::string> names;
    // Runs parallel to names: an entry turns true once caps have given that id's name.
    std::vector<bool> given;
};

struct KeptLists {
    std::mutex mutex;
    std::array<std::optional<KeptList>, 2> lists; // by direction
};

KeptLists& Kept()
{
    static KeptLists kept;
    return kept;
}

std::size_t Slot(Direction direction)
{
    // Input uses slot 0 and every other direction uses slot 1.
    return direction == Direction::Input ? 0 : 1;
}

} // namespace

std::vector<ListedDevice> ListDevices(Direction direction)
{
    std::vector<ListedDevice> devices;
    // Backends are asked in their chosen order and without the list lock held. A device's place in
    // this vector is its id.
    for (IBackend* backend : ActiveBackends()) {
        for (DeviceEntry& entry : backend->List(direction))
            devices.push_back({backend, std::move(entry), {}});
    }
    std::vector<std::string> raw;
    raw.reserve(devices.size());
    for (const ListedDevice& device : devices)
        raw.push_back(device.entry.name);
    // The names are made over the whole list at once, so shortening and numbering take devices of
    // every backend into account.
    std::vector<std::string> names = MakeDeviceNames(raw);
    for (std::size_t i = 0; i < devices.size(); ++i)
        devices[i].name = names[i];
    KeptLists& kept = Kept();
    std::lock_guard lock(kept.mutex);
    const std::size_t count = names.size();
    // Each new listing replaces the kept one and marks no name as given yet.
    kept.lists[Slot(direction)] = KeptList{std::move(names), std::vector<bool>(count, false)};
    return devices;
}

std::optional<std::string> DeviceName(Direction direction, unsigned deviceId)
{
    {
        KeptLists& kept = Kept();
        std::lock_guard lock(kept.mutex);
        std::optional<KeptList>& list = kept.lists[Slot(direction)];
        // Example: after a count of 3, caps for ids 0, 1 and 2 come from the kept list. A second
        // query for id 1 falls through and lists again.
        if (list && deviceId < list->names.size() && !list->given[deviceId]) {
            list->given[deviceId] = true;
            return list->names[deviceId];
        }
    }
    // This also replaces the kept list, so the id is marked again in the new one below.
    std::vector<ListedDevice> devices = ListDevices(direction);
    if (deviceId >= devices.size())
        return std::nullopt;
    {
        KeptLists& kept = Kept();
        std::lock_guard lock(kept.mutex);
        // The size is checked again because another thread may have replaced the kept list after
        // this listing.
        if (std::optional<KeptList>& list = kept.lists[Slot(direction)]; list && deviceId < list->given.size())
            list->given[deviceId] = true;
    }
    return std::move(devices[deviceId].name);
}

void ForgetDeviceLists()
{
    KeptLists& kept = Kept();
    std::lock_guard lock(kept.mutex);
    for (std::optional<KeptList>& list : kept.lists)
        list.reset();
}

std::optional<ListedDevice> FindDevice(Direction direction, unsigned deviceId)
{
    std::vector<ListedDevice> devices = ListDevices(direction);
    if (deviceId >= devices.size())
        return std::nullopt;
    return std::move(devices[deviceId]);
}

} // namespace dravo::winmm
