// Device names of JACK ports, the names the port lists show and the window
// pre-selects by:
// - a port of an ordinary client: the client's name, or the full port name when
//   the client has several ports in that direction;
// - a port of a bridge that carries ALSA sequencer devices into JACK (PipeWire's
//   "Midi-Bridge" client, a2jmidid's "a2j"): the bridged device's name, which for
//   a USB unit is its card's name, or that device's port name when the device has
//   several ports in that direction.
#pragma once

#include "platform/winmm/emulation/backend.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dravo::winmm {

struct JackPort {
    std::string name; // "client:port"
    std::vector<std::string> aliases;
};

// What a bridge port's name tells about the device behind it.
struct BridgedDevice {
    std::string device;
    std::string port;
    std::optional<unsigned> sequencerClient; // tells two devices of one name apart
};

// PipeWire: "Midi-Bridge:DEVICE:(capture_0) PORT" (some versions put " N" after
// DEVICE; an alias "DEVICE:PORT" then says where the name ends, and an alias
// "alsa:seq:...:client_N:..." gives the sequencer client). a2jmidid:
// "a2j:DEVICE [N] (capture): PORT". Nothing for any other port.
std::optional<BridgedDevice> ParseBridgePort(const JackPort& port);

// `ports` in the server's order; the key of each entry is its full port name.
std::vector<DeviceEntry> JackDeviceEntries(const std::vector<JackPort>& ports);

} // namespace dravo::winmm
