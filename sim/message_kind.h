// Sorting a received message into the kinds the unit knows.
#pragma once

#include "sim/sim_config.h"

#include <cstdint>
#include <span>

namespace dravo::sim {

// F0 ... F7 with every byte in between below 0x80.
bool IsWellFramed(std::span<const std::uint8_t> message);

// The kind by its header bytes alone; lengths and contents are checked by the unit.
MessageKind ClassifyMessage(std::span<const std::uint8_t> message);

} // namespace dravo::sim
