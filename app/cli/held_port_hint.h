// The line the terminal front end adds under "Can't open MIDI Out device." (or In)
// when the port could not be opened because another program holds it.
#pragma once

#include <string>

namespace dravo::cli {

// Empty unless `deviceHeld`.
std::string HeldPortHint(bool deviceHeld);

} // namespace dravo::cli
