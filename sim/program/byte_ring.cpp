/*
 * A lock-free byte ring whose read and write positions are running totals that only grow. The slot
 * for a position is found by masking it. Write copies the bytes in, then publishes the new
 * m_written total. Peek, Read and Skip work from m_read, and Read and Skip move it forward.
 * WriteFrame and PeekFrameLength build length-prefixed messages on top: a header and its message
 * go in one Write, and the reader peeks at the header to learn how many bytes follow.
 */
#include "sim/program/byte_ring.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

namespace dravo::sim {

// Rounding up to a power of two, and to at least 2, lets position & m_mask replace a modulo. A
// capacity of 100 becomes 128 with mask 127, and a capacity of 0 or 1 becomes 2.
CByteRing::CByteRing(std::size_t capacity)
    : m_data(std::make_unique<std::uint8_t[]>(std::bit_ceil(std::max<std::size_t>(capacity, 2))))
    , m_mask(std::bit_ceil(std::max<std::size_t>(capacity, 2)) - 1)
{
}

std::size_t CByteRing::FreeSpace() const
{
    // The totals subtract correctly even after size_t wraps, because unsigned subtraction is
    // modular. The acquire load of m_read means the consumer has finished copying out of freed
    // slots before the producer reuses them.
    return Capacity() - (m_written.load(std::memory_order_relaxed) - m_read.load(std::memory_order_acquire));
}

std::size_t CByteRing::Available() const
{
    // This acquire load pairs with the release store in Write, so every byte counted here has
    // already been copied in.
    return m_written.load(std::memory_order_acquire) - m_read.load(std::memory_order_relaxed);
}

void CByteRing::CopyIn(std::size_t position, std::span<const std::uint8_t> bytes)
{
    const std::size_t start = position & m_mask;
    // A copy that passes the end of the buffer is split in two. With capacity 8, start 6 and 5
    // bytes, 2 bytes go at the end and 3 at the front. When nothing wraps, the second memcpy
    // copies zero bytes.
    const std::size_t first = std::min(bytes.size(), Capacity() - start);
    std::memcpy(m_data.get() + start, bytes.data(), first);
    std::memcpy(m_data.get(), bytes.data() + first, bytes.size() - first);
}

void CByteRing::CopyOut(std::size_t position, std::span<std::uint8_t> out) const
{
    const std::size_t start = position & m_mask;
    const std::size_t first = std::min(out.size(), Capacity() - start);
    std::memcpy(out.data(), m_data.get() + start, first);
    std::memcpy(out.data() + first, m_data.get(), out.size() - first);
}

bool CByteRing::Write(std::span<const std::uint8_t> first, std::span<const std::uint8_t> second)
{
    // The free space is checked for both parts together, so either both fit or nothing is written.
    if (first.size() + second.size() > FreeSpace())
        return false;
    const std::size_t written = m_written.load(std::memory_order_relaxed);
    if (!first.empty())
        CopyIn(written, first);
    if (!second.empty())
        CopyIn(written + first.size(), second);
    // Published only now: the reader sees both parts or neither.
    m_written.store(written + first.size() + second.size(), std::memory_order_release);
    return true;
}

std::size_t CByteRing::Peek(std::span<std::uint8_t> out) const
{
    const std::size_t count = std::min(out.size(), Available());
    if (count != 0)
        CopyOut(m_read.load(std::memory_order_relaxed), out.first(count));
    return count;
}

std::size_t CByteRing::Read(std::span<std::uint8_t> out)
{
    const std::size_t count = Peek(out);
    // The release store frees the slots only after their bytes have been copied out, which pairs
    // with the acquire load in FreeSpace.
    m_read.fetch_add(count, std::memory_order_release);
    return count;
}

std::size_t CByteRing::Skip(std::size_t count)
{
    const std::size_t taken = std::min(count, Available());
    m_read.fetch_add(taken, std::memory_order_release);
    return taken;
}

bool WriteFrame(CByteRing& ring, std::span<const std::uint8_t> message)
{
    const auto length = static_cast<std::uint32_t>(message.size());
    // A size that does not survive the cast to 32 bits is refused, rather than written with a
    // wrong length.
    if (message.size() != length)
        return false;
    const std::array<std::uint8_t, FRAME_HEADER> header{
        static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length >> 8),
        static_cast<std::uint8_t>(length >> 16), static_cast<std::uint8_t>(length >> 24)};
    return ring.Write(header, message);
}

bool PeekFrameLength(const CByteRing& ring, std::uint32_t& length)
{
    std::array<std::uint8_t, FRAME_HEADER> header{};
    if (ring.Peek(header) != header.size())
        return false;
    // The length is read low byte first: the header bytes 05 01 00 00 give 0x105, which is 261.
    length = std::uint32_t{header[0]} | std::uint32_t{header[1]} << 8 | std::uint32_t{header[2]} << 16
        | std::uint32_t{header[3]} << 24;
    return true;
}

} // namespace dravo::sim
