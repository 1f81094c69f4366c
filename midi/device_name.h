// Product names of MIDI devices as the port lists show them.
#pragma once

#include <cstddef>
#include <span>

namespace dravo {

// Callers of GetDeviceName pass a buffer of at least this many characters.
inline constexpr std::size_t DEVICE_NAME_CAPACITY = 40;

// Shown for a device whose capability query failed, e.g. one unplugged while
// the list is being filled.
inline constexpr char UNAVAILABLE_DEVICE_NAME[] = "(device not available)";

// Copies the platform's product name field (`fieldSize` characters wide, which
// a misbehaving driver may leave unterminated) into `name`, always terminated.
// A null `platformName` stands for a failed query.
void CopyDeviceName(const char* platformName, std::size_t fieldSize, std::span<char> name);

} // namespace dravo
