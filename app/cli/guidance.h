// What to tell a user after a failed update: the state the unit is probably
// in, and what to do next.
#pragma once

#include "update/update_outcome.h"

#include <string>

namespace dravo::cli {

// One short paragraph, or empty when the update completed.
std::string FailureGuidance(const UpdateOutcome& outcome);

} // namespace dravo::cli
