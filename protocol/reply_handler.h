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
void HandleReply(IUpdateWindow& window, std::span<const std::uint8_t> message, std::span<std::uint8_t> send);

} // namespace dravo
