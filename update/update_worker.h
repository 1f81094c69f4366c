// The update worker: one whole update, from the Identity Request through the
// mode check and the flash plan to the finish message. Runs on a thread of
// its own; every failure ends in an error box and the window back to idle,
// and a closing window ends it without a word.
#pragma once

#include "update/update_context.h"

#include <cstdint>

namespace dravo {

inline constexpr std::uint32_t REPLY_TIMEOUT_MS = 30000;
inline constexpr std::uint32_t MODE_CHECK_PAUSE_MS = 500;

// Returns 0 in every case; what the window shows tells the user how it ended.
int RunUpdate(IUpdateWindow& window, ITimeSource& time);
int RunUpdate(IUpdateWindow& window, ITimeSource& time, const ResourceAccess& resources);
// The same update, telling the caller how it ended.
UpdateOutcome RunUpdateWithOutcome(IUpdateWindow& window, ITimeSource& time, const ResourceAccess& resources = {},
                                   const UpdateOptions& options = {});

} // namespace dravo
