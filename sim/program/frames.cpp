/*
 * Carries whole messages through a ByteRing as frames of a 4-byte length followed by the bytes.
 * WriteFrame puts the header and the message in one Write, so a reader never sees one without the
 * other. PeekFrameLength reads the header without taking it, so the caller skips FRAME_HEADER
 * bytes before reading the message.
 */
#include "sim/program/frames.h"

#include <array>

namespace dravo::sim {

bool WriteFrame(ByteRing& ring, std::span<const std::uint8_t> message)
{
    const auto length = static_cast<std::uint32_t>(message.size());
    // A size that does not fit in 32 bits is refused instead of being written with a cut length.
    if (message.size() != length)
        return false;
    const std::array<std::uint8_t, FRAME_HEADER> header{
        static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length >> 8),
        static_cast<std::uint8_t>(length >> 16), static_cast<std::uint8_t>(length >> 24)};
    return ring.Write(header, message);
}

bool PeekFrameLength(const ByteRing& ring, std::uint32_t& length)
{
    std::array<std::uint8_t, FRAME_HEADER> header{};
    if (ring.Peek(header) != header.size())
        return false;
    // The length is read low byte first: the header bytes 00 02 00 00 give 512.
    length = std::uint32_t{header[0]} | std::uint32_t{header[1]} << 8 | std::uint32_t{header[2]} << 16 |
             std::uint32_t{header[3]} << 24;
    return true;
}

} // namespace dravo::sim
