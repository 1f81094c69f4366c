// Whole messages in a byte ring between the JACK process callback and the unit's
// thread: a 4-byte length (little end first), then the bytes.
#pragma once

#include "platform/winmm/emulation/byte_ring.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace dravo::sim {

using winmm::ByteRing;

inline constexpr std::size_t FRAME_HEADER = 4;

// Writes the frame whole or not at all.
bool WriteFrame(ByteRing& ring, std::span<const std::uint8_t> message);
// Length of the next frame's message, when its header has arrived.
bool PeekFrameLength(const ByteRing& ring, std::uint32_t& length);

} // namespace dravo::sim
