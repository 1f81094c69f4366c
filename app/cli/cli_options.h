// Command line of the terminal front end.
#pragma once

#include "cmdline/option_table.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace dravo::cli {

inline constexpr int MAX_INSTANCE = 20;

struct CliOptions {
    bool help = false;
    bool version = false;
    bool list = false;
    std::optional<std::string> inputName;  // --in: a port chosen by its exact name
    std::optional<std::string> outputName; // --out
    int instance = 1;                      // numbers the names the pre-selection looks for
    bool paced = false;                    // answers on the 50 ms tick only, as the window takes them
    std::optional<std::string> recordPath; // --record: every message and the outcome go here (--all: a folder)
    bool all = false;                      // every connected unit, each under its instance number
    bool json = false;                     // --all's summary (or --check's report) as JSON on stdout
    bool check = false;                    // ask the unit, report what an update would do; erase and write nothing
    bool allowStandInImages = false;       // stand-in images may go to a unit that is not the simulated one
    bool verify = false;                   // require the read-back: a unit whose flash cannot be read fails
    bool noVerify = false;                 // no read-back before the finish
};

struct CliParse {
    std::optional<CliOptions> options; // none when the command line is refused
    std::string error;
};

// `args` without the program's name. Unknown options, missing or malformed
// values and repeated options are refused.
CliParse ParseCliOptions(std::span<const std::string_view> args);

// The table ParseCliOptions reads by, a row an option.
std::span<const cmdline::Option<CliOptions>> CliOptionTable();

// The --help text: the forms of the command line, then a paragraph each option
// of the table, then the exit statuses.
extern const std::string CLI_USAGE;

} // namespace dravo::cli
