// The unit a process gets, from the option text in LUMORA_SIM_OPTIONS (the
// syntax of lumora-sim's command line). Platform-free.
#pragma once

#include "sim/program/sim_options.h"

#include <optional>
#include <string>
#include <string_view>

namespace dravo::simdll {

// Splits at spaces and tabs and parses like lumora-sim. Options that only mean
// something to a program of its own (--help, --exit-after-finish) are refused:
// a DLL cannot honour them, and taking them silently would hide a wrong setup.
sim::SimParse ParseUnitOptions(std::string_view text);

} // namespace dravo::simdll
