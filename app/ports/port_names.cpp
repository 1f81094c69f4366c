#include "app/ports/port_names.h"

#include "midi/device_name.h"
#include "midi/dx_min.h"
#include "midi/dx_mout.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace dravo {
namespace {

template <typename Port>
std::vector<std::string> PortNames()
{
    // The count once: it lists the devices, and the names come from that list.
    const std::int32_t count = Port::GetDeviceCount();
    std::vector<std::string> names;
    names.reserve(static_cast<std::size_t>(std::max(count, 0)));
    for (std::int32_t i = 0; i < count; ++i) {
        std::array<char, DEVICE_NAME_CAPACITY> name{};
        Port::GetDeviceName(i, name);
        names.emplace_back(name.data());
    }
    return names;
}

} // namespace

std::vector<std::string> OutputPortNames()
{
    return PortNames<CDxMOut>();
}

std::vector<std::string> InputPortNames()
{
    return PortNames<CDxMIn>();
}

} // namespace dravo
