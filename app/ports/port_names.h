// The MIDI device lists as the port lists show them: position = device index.
#pragma once

#include <string>
#include <vector>

namespace dravo {

// Names of the output devices: one count, then each device's name. Where the
// system keeps its list between the two (our WinMM layer does), each backend
// is asked once.
std::vector<std::string> OutputPortNames();
std::vector<std::string> InputPortNames();

} // namespace dravo
