#include "app/ports/port_names.h"

#include "midi/device_name.h"
#include "midi/dx_min.h"
#include "midi/dx_mout.h"

#include <array>
#include <cstdint>

namespace dravo {
namespace {

template <typename Port>
std::vector<std::string> PortNames()
{
    std::vector<std::string> names;
    for (std::int32_t i = 0; i < Port::GetDeviceCount(); ++i) {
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
