// Which ports the terminal front end opens.
#pragma once

#include "app/cli/cli_options.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace dravo::cli {

// The port named exactly `name` (the last one, should two carry it), or the
// pre-selection for `instance` when no name was given; -1 when none matches.
std::int32_t ChoosePort(std::span<const std::string> names, const std::optional<std::string>& name, int instance);

// A device name fit for a terminal: control characters, which a device could
// use to rewrite the screen, become '?'. Other bytes pass unchanged.
std::string PrintableName(std::string_view name);

} // namespace dravo::cli
