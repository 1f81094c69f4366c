// Which ports the terminal front end opens.
#pragma once

#include "app/cli/cli_options.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace dravo::cli {

// A port named on the command line: the name given exactly (the last port, should
// two carry it), or else the one port whose name holds it as a part, ASCII letters
// compared without case (other bytes as they are: names on Linux are UTF-8). A part
// that several names hold chooses none of them.
struct NamedPort {
    std::int32_t index = -1;
    std::vector<std::int32_t> candidates; // several ports hold the part: which
};
NamedPort FindNamedPort(std::span<const std::string> names, std::string_view name);

// The port FindNamedPort finds for `name`, or the pre-selection for `instance`
// when no name was given; -1 when none, or more than one, fits.
std::int32_t ChoosePort(std::span<const std::string> names, const std::optional<std::string>& name, int instance);

// Why no port was chosen, as one line for the error stream ("MIDI IN" or
// "MIDI OUT" as `direction`); an ambiguous part lists the ports it fits.
std::string PortChoiceRefusal(std::string_view direction, std::span<const std::string> names,
                              const std::optional<std::string>& name, int instance);

// A device name fit for a terminal: control characters, which a device could
// use to rewrite the screen, become '?'. Other bytes pass unchanged.
std::string PrintableName(std::string_view name);

} // namespace dravo::cli
