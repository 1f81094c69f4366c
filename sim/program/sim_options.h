// Command line of lumora-sim: the unit's identity, timing and faults.
#pragma once

#include "cmdline/option_table.h"
#include "sim/sim_config.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace dravo::sim {

// A device name the updater lists whole has at most 31 characters.
inline constexpr std::size_t MAX_UNIT_NAME = 31;

struct SimOptions {
    bool help = false;
    std::string name = "Lumora"; // the JACK client, so the device name
    int unitNumber = 1;          // --unit: named as the n-th identical unit is listed
    UnitConfig unit;
    bool stampEqual = false;             // the boot region holds the updater's boot image already
    std::optional<std::string> dumpPath; // the flash goes here when the program ends
    bool exitAfterFinish = false;
    // Answers leave in the JACK cycle after the one that brought the message, as
    // from a unit behind a USB driver or another program; else in the same cycle.
    bool answerNextCycle = false;
    std::optional<std::string> replayPath; // answer as the unit of this record did
    std::optional<std::string> alsaDevice; // serve this ALSA rawmidi device instead of JACK ports
};

struct SimParse {
    std::optional<SimOptions> options; // none when the command line is refused
    std::string error;
};

// `args` without the program's name. Unknown options, missing, malformed or
// out-of-range values and repeated options (other than the faults) are refused,
// and so is --replay with an option that sets up the simulated unit.
SimParse ParseSimOptions(std::span<const std::string_view> args);

// The client name of the `unit`-th unit called `name`: `name` for the first,
// "name (n)" after it, as the updater lists a second, third ... device of one name.
std::string UnitClientName(std::string_view name, int unit);

// The table ParseSimOptions reads by, a row an option.
std::span<const cmdline::Option<SimOptions>> SimOptionTable();

// The --help text: a paragraph each option of the table.
extern const std::string SIM_USAGE;

} // namespace dravo::sim
