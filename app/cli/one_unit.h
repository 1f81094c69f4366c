// lumora-updater-cli without --all: one unit's update or check through the
// ports named on the command line or pre-selected for its instance number.
#pragma once

#include "app/cli/cli_options.h"

#include <csignal>

namespace dravo::cli {

// The process's exit status: 0 when the update completed (--check: when one
// would start), 1 when it failed, 2 when a port was not found, the record
// cannot be written or the stand-in images may not go to the unit, 3 when
// `interrupted` became non-zero and the session was closed.
int RunOneUnit(const CliOptions& options, const volatile std::sig_atomic_t& interrupted);

} // namespace dravo::cli
