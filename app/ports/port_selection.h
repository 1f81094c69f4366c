// Which MIDI port the window pre-selects: the unit's ports are recognised by name.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace dravo {

// "name (n)", the pattern "%s (%d)".
std::string NumberedName(std::string_view name, int number);

// The three names a port of the unit may have, unchanged for instance 1 and
// numbered with the instance for any other: the Shift-JIS form of the next one
// (exactly these bytes, never converted), "USB Audio Device" and "Lumora".
std::array<std::string, 3> PortCandidates(int instance);

// "n- name": how Windows lists the n-th of several identical MIDI devices.
std::string WindowsNumberedName(std::string_view name, int number);
// "name-01" for the second, "name-02" for the third: how a JACK server renames
// a client that asks for a name already taken.
std::string JackNumberedName(std::string_view name, int number);

// The index of the last name equal byte for byte to a candidate, or -1.
// Names are byte strings as the MIDI services report them; case matters and
// nothing is trimmed. For an instance n from 2 on, a candidate's Windows form
// "n- name" and its JACK form "name-0(n-1)" count too: there the n-th identical
// unit is listed that way, not as "name (n)", and its copy must still find it.
std::int32_t SelectPort(std::span<const std::string> names, int instance);

} // namespace dravo
