#include "platform/winmm/jack/jack_names.h"

#include <map>
#include <string_view>

namespace dravo::winmm {

namespace {

std::string_view ClientOf(std::string_view portName)
{
    return portName.substr(0, portName.find(':'));
}

} // namespace

std::vector<DeviceEntry> JackDeviceEntries(const std::vector<std::string>& portNames)
{
    std::map<std::string_view, unsigned> portsPerClient;
    for (const std::string& port : portNames)
        ++portsPerClient[ClientOf(port)];
    std::vector<DeviceEntry> entries;
    entries.reserve(portNames.size());
    for (const std::string& port : portNames) {
        const std::string_view client = ClientOf(port);
        entries.push_back({portsPerClient[client] > 1 ? port : std::string(client), port});
    }
    return entries;
}

} // namespace dravo::winmm
