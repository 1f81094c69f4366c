// Turns the unit's messages into the facts the worker waits for, and answers
// the unit's own requests. Runs on every tick of the window's timer.
#pragma once

#include "protocol/window_ops.h"

#include <cstdint>
#include <span>

namespace dravo {

// Empties the window's received-message queue, handling each message in arrival order.
void OnPollTimer(IUpdateWindow& window);

// Handles one received message; `send` is the caller's own send buffer.
// Never reads outside `message` nor writes outside m_readBack or `send`.
// A message too short for the bytes its branch examines is dropped; so is one
// with a status byte (0x80 and up) where a data byte is examined. A read data
// reply stores its data only when it is complete, fits and its checksum holds.
void HandleReply(IUpdateWindow& window, std::span<const std::uint8_t> message, std::span<std::uint8_t> send);

} // namespace dravo
