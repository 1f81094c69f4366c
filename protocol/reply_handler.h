// Turns the unit's messages into the facts the worker waits for, and answers
// the unit's own requests. Runs on every tick of the window's timer.
#pragma once

#include "protocol/unit_link.h"

#include <cstdint>
#include <span>

namespace dravo {

// Number of a message that arrived after every message sent so far.
inline constexpr std::uint64_t ARRIVED_NOW = ~std::uint64_t{0};

// Empties the link's received-message queue, handling each message in arrival order.
void OnPollTimer(IUnitLink& link);

// Handles one received message, numbered `arrival` in the order messages
// arrived; `send` is the caller's own send buffer. An answer is offered to the
// worker's open exchange (protocol/exchange_slot.h), which takes it only when
// it is of the kind its message expects and arrived after that message was sent.
// Never reads outside `message` nor writes outside m_readBack or `send`.
// A message too short for the bytes its branch examines is dropped; so is one
// with a status byte (0x80 and up) where a data byte is examined. A read data
// reply stores its data only when it is complete, fits and its checksum holds.
void HandleReply(IUnitLink& link, std::span<const std::uint8_t> message, std::span<std::uint8_t> send,
                 std::uint64_t arrival = ARRIVED_NOW);

} // namespace dravo
