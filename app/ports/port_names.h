// The MIDI device lists as the port lists show them: position = device index.
#pragma once

#include <string>
#include <vector>

namespace dravo {

// Names of the output devices, asking for the count anew before each one
// (devices come and go while the list is read).
std::vector<std::string> OutputPortNames();
std::vector<std::string> InputPortNames();

} // namespace dravo
