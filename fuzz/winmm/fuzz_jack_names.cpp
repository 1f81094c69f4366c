// Port names and aliases as a JACK server reports them are outside input: the
// bridge forms are parsed out of them. Lines of the input are ports ("name" then
// its aliases after tabs). Every port gets one entry keyed by its own name, a
// bridged device's name and port are parts of what the server said, and the list
// made of them has names of at most 31 bytes, none twice.
#include "platform/winmm/emulation/device_names.h"
#include "platform/winmm/jack/jack_names.h"

#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

using dravo::winmm::JackPort;

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

std::vector<std::string> Split(std::string_view text, char separator)
{
    std::vector<std::string> parts;
    for (;;) {
        const std::size_t at = text.find(separator);
        parts.emplace_back(text.substr(0, at));
        if (at == std::string_view::npos)
            return parts;
        text.remove_prefix(at + 1);
    }
}

bool SaidBy(const JackPort& port, const std::string& part)
{
    if (port.name.find(part) != std::string::npos)
        return true;
    for (const std::string& alias : port.aliases) {
        if (alias.find(part) != std::string::npos)
            return true;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<JackPort> ports;
    for (const std::string& line : Split(text, '\n')) {
        std::vector<std::string> fields = Split(line, '\t');
        JackPort port{fields.front(), {}};
        port.aliases.assign(fields.begin() + 1, fields.end());
        if (auto device = dravo::winmm::ParseBridgePort(port)) {
            Check(!device->device.empty() && !device->port.empty());
            Check(SaidBy(port, device->device) && SaidBy(port, device->port));
        }
        ports.push_back(std::move(port));
    }
    const std::vector<dravo::winmm::DeviceEntry> entries = dravo::winmm::JackDeviceEntries(ports);
    Check(entries.size() == ports.size());
    std::vector<std::string> raw;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        Check(entries[i].key == ports[i].name);
        raw.push_back(entries[i].name);
    }
    const std::vector<std::string> names = dravo::winmm::MakeDeviceNames(raw);
    Check(names.size() == raw.size());
    std::set<std::string> seen;
    for (const std::string& name : names) {
        Check(name.size() <= dravo::winmm::MAX_DEVICE_NAME);
        Check(seen.insert(name).second);
    }
    return 0;
}
