// lumora-updater-cli --all: every connected unit updated at once, one port
// session and one worker per unit, each under the instance number whose
// window would pre-select its ports.
#pragma once

#include "app/cli/cli_options.h"

#include <csignal>

namespace dravo::cli {

// The process's exit status: 0 when every unit completed, 1 when any did not,
// 2 when no unit was found or a record cannot be written, 3 when `interrupted`
// became non-zero and the sessions were closed.
int RunAllUnits(const CliOptions& options, const volatile std::sig_atomic_t& interrupted);

} // namespace dravo::cli
