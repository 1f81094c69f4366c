/*
 * Builds the name each JACK MIDI port is listed under. ParseBridgePort reads a port's short name
 * as PipeWire's bridge form first, then as a2jmidid's. From the name and the aliases it takes the
 * device, the port and, when known, the sequencer client. JackDeviceEntries parses every port once
 * and counts ports per ordinary client and per bridged device and client number. It then names
 * each port by its device or client, or by its port name when several ports share that one, and
 * keeps the full port name as the key.
 */
#include "platform/winmm/jack/jack_names.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <map>
#include <utility>

namespace dravo::winmm {

namespace {

std::string_view ClientOf(std::string_view portName)
{
    // With no colon, find gives npos and substr keeps the whole name as the client.
    return portName.substr(0, portName.find(':'));
}

std::string_view ShortNameOf(std::string_view portName)
{
    const std::size_t colon = portName.find(':');
    return colon == std::string_view::npos ? std::string_view() : portName.substr(colon + 1);
}

// Only a nonempty run of ASCII digits passes, and from_chars reports a value too large for
// unsigned as an error, so nothing wraps.
std::optional<unsigned> NumberOf(std::string_view text)
{
    unsigned value = 0;
    const char* end = text.data() + text.size();
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || stop != end)
        return std::nullopt;
    return value;
}

// PipeWire's first alias is the port's object path, "alsa:seq:default:client_24:capture_0".
std::optional<unsigned> SequencerClientOf(const std::vector<std::string>& aliases)
{
    constexpr std::string_view CLIENT = ":client_";
    // The first "alsa:seq:" alias holding ":client_" decides, even when its number is bad:
    // "alsa:seq:default:client_24:capture_0" leaves "24:capture_0", cut at the colon to 24.
    for (const std::string& alias : aliases) {
        if (!alias.starts_with("alsa:seq:"))
            continue;
        const std::size_t at = alias.find(CLIENT);
        if (at == std::string::npos)
            continue;
        const std::string_view rest = std::string_view(alias).substr(at + CLIENT.size());
        return NumberOf(rest.substr(0, rest.find(':')));
    }
    return std::nullopt;
}

// "DEVICE:(capture_0) PORT" or "DEVICE:(playback_0) PORT", as PipeWire's JACK names
// the ports of its MIDI bridge.
std::optional<BridgedDevice> ParsePipeWireForm(std::string_view shortName, const std::vector<std::string>& aliases)
{
    // The first marker found decides: a malformed name after it gives nothing, and the other
    // marker and the a2j form are not tried.
    for (const std::string_view marker : {std::string_view(":(capture_"), std::string_view(":(playback_")}) {
        const std::size_t at = shortName.find(marker);
        if (at == std::string_view::npos)
            continue;
        const std::size_t numberAt = at + marker.size();
        // For "Foo 2:(capture_0) Bar" the marker is at 5, the digits start at 15 and ") " is at
        // 16, so the device reads "Foo 2" and the port "Bar".
        const std::size_t close = shortName.find(") ", numberAt);
        if (close == std::string_view::npos || !NumberOf(shortName.substr(numberAt, close - numberAt)))
            return std::nullopt;
        std::string_view device = shortName.substr(0, at);
        const std::string_view port = shortName.substr(close + 2);
        if (device.empty() || port.empty())
            return std::nullopt;
        // The alias "DEVICE:PORT" tells the device's own name from a " N" the bridge
        // may have put after it (a name may end in a number of its own).
        for (const std::string& alias : aliases) {
            const std::size_t colon = alias.find(':');
            if (alias.starts_with("alsa:") || colon == std::string::npos ||
                std::string_view(alias).substr(colon + 1) != port)
                continue;
            const std::string_view named = std::string_view(alias).substr(0, colon);
            // With the alias "Foo:Bar", named is "Foo". "Foo 2" is more than one longer, starts
            // with it, has a space at 3 and "2" after it, so the device becomes "Foo".
            const bool numbered = device.size() > named.size() + 1 && device.starts_with(named) &&
                                  device[named.size()] == ' ' && NumberOf(device.substr(named.size() + 1));
            if (!named.empty() && (named == device || numbered)) {
                device = named;
                break;
            }
        }
        return BridgedDevice{std::string(device), std::string(port), SequencerClientOf(aliases)};
    }
    return std::nullopt;
}

// "DEVICE [24] (capture): PORT", as a2jmidid names its ports; 24 is the sequencer client.
std::optional<BridgedDevice> ParseA2jForm(std::string_view shortName)
{
    for (const std::string_view marker : {std::string_view("] (capture): "), std::string_view("] (playback): ")}) {
        const std::size_t at = shortName.find(marker);
        if (at == std::string_view::npos)
            continue;
        // The last " [" before the marker opens the number, so brackets earlier in the device name
        // stay in it; an open at 0 would leave the device empty.
        const std::size_t open = shortName.rfind(" [", at);
        if (open == std::string_view::npos || open == 0)
            return std::nullopt;
        const std::optional<unsigned> client = NumberOf(shortName.substr(open + 2, at - open - 2));
        const std::string_view port = shortName.substr(at + marker.size());
        if (!client || port.empty())
            return std::nullopt;
        return BridgedDevice{std::string(shortName.substr(0, open)), std::string(port), client};
    }
    return std::nullopt;
}

} // namespace

std::optional<BridgedDevice> ParseBridgePort(const JackPort& port)
{
    const std::string_view shortName = ShortNameOf(port.name);
    // A name that matches neither form belongs to an ordinary client.
    if (auto device = ParsePipeWireForm(shortName, port.aliases))
        return device;
    return ParseA2jForm(shortName);
}

std::vector<DeviceEntry> JackDeviceEntries(const std::vector<JackPort>& ports)
{
    std::vector<std::optional<BridgedDevice>> bridged;
    bridged.reserve(ports.size());
    // Keys are views into the names in `ports`, which live through this call.
    std::map<std::string_view, unsigned> portsPerClient;
    std::map<std::pair<std::string, unsigned>, unsigned> portsPerDevice;
    // Counting comes first because each port's name depends on how many ports share its client or
    // device.
    for (const JackPort& port : ports) {
        bridged.push_back(ParseBridgePort(port));
        const std::optional<BridgedDevice>& device = bridged.back();
        if (!device)
            ++portsPerClient[ClientOf(port.name)];
        else if (device->sequencerClient)
            ++portsPerDevice[{device->device, *device->sequencerClient}];
    }
    std::vector<DeviceEntry> entries;
    entries.reserve(ports.size());
    for (std::size_t i = 0; i < ports.size(); ++i) {
        const std::string& name = ports[i].name;
        if (const std::optional<BridgedDevice>& device = bridged[i]) {
            // Without a sequencer client to go by, each bridge port counts as a device.
            const bool severalPorts = device->sequencerClient &&
                                      portsPerDevice[{device->device, *device->sequencerClient}] > 1;
            // Two ports of device "Foo" under sequencer client 24 are listed by their port names;
            // a lone one is listed as "Foo".
            entries.push_back({severalPorts ? device->port : device->device, name});
            continue;
        }
        const std::string_view client = ClientOf(name);
        // "keys:out" alone reads "keys"; "synth:a" and "synth:b" each keep their full port names.
        entries.push_back({portsPerClient[client] > 1 ? name : std::string(client), name});
    }
    return entries;
}

} // namespace dravo::winmm
