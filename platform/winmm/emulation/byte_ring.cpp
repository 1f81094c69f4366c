/*
 * Implements the single-producer, single-consumer ring. Positions run free and are masked into a
 * power-of-two buffer. The writer publishes its position only after copying, and the reader
 * advances its own position only after copying, so neither side ever sees a half-written or
 * half-freed region.
 */
#include "platform/winmm/emulation/byte_ring.h"

#include <algorithm>
#include <bit>

namespace dravo::winmm {

// Both sizes come from the same expression: capacity 5 gives 8 bytes with mask 7, and 0 or 1 gives
// 2 bytes.
ByteRing::ByteRing(std::size_t capacity)
    : m_data(std::make_unique<std::uint8_t[]>(std::bit_ceil(std::max<std::size_t>(capacity, 2))))
    , m_mask(std::bit_ceil(std::max<std::size_t>(capacity, 2)) - 1)
{
}

bool ByteRing::Write(std::span<const std::uint8_t> first, std::span<const std::uint8_t> second) noexcept
{
    const std::size_t write = m_writePos.load(std::memory_order_relaxed);
    const std::size_t read = m_readPos.load(std::memory_order_acquire);
    // Unsigned subtraction stays right even after the positions wrap. Example: write 10, read 4
    // and capacity 8 leave 2 free.
    const std::size_t free = Capacity() - (write - read);
    // The second test cannot underflow, because it runs only when first fits.
    if (first.size() > free || second.size() > free - first.size())
        return false;
    std::size_t pos = write;
    for (const std::span<const std::uint8_t> part : {first, second}) {
        for (std::size_t done = 0; done < part.size();) {
            // Example: at position 14 with mask 7 the offset is 6, so two bytes go to the end of
            // the buffer and the rest continue at offset 0.
            const std::size_t offset = pos & m_mask;
            const std::size_t count = std::min(part.size() - done, Capacity() - offset);
            std::copy_n(part.data() + done, count, m_data.get() + offset);
            done += count;
            pos += count;
        }
    }
    // Published only now: the reader sees both parts or neither.
    m_writePos.store(pos, std::memory_order_release);
    return true;
}

std::size_t ByteRing::FreeSpace() const noexcept
{
    // Read with acquire, so space the reader has released is not reused before its copy finished.
    return Capacity() - (m_writePos.load(std::memory_order_relaxed) - m_readPos.load(std::memory_order_acquire));
}

std::size_t ByteRing::Readable() const noexcept
{
    // Acquire on the write position makes every byte published with it visible before it is read.
    return m_writePos.load(std::memory_order_acquire) - m_readPos.load(std::memory_order_relaxed);
}

void ByteRing::CopyOut(std::size_t position, std::span<std::uint8_t> out) const noexcept
{
    for (std::size_t done = 0; done < out.size();) {
        const std::size_t offset = position & m_mask;
        const std::size_t count = std::min(out.size() - done, Capacity() - offset);
        std::copy_n(m_data.get() + offset, count, out.data() + done);
        done += count;
        position += count;
    }
}

std::size_t ByteRing::Peek(std::span<std::uint8_t> out) const noexcept
{
    // Never copies more than is published; out may end up only partly filled.
    const std::size_t count = std::min(out.size(), Readable());
    // Peek copies from the read position without moving it, so the same bytes can be read again.
    CopyOut(m_readPos.load(std::memory_order_relaxed), out.first(count));
    return count;
}

std::size_t ByteRing::Read(std::span<std::uint8_t> out) noexcept
{
    const std::size_t count = Peek(out);
    // Release orders the copy before the freed space becomes visible to the writer.
    m_readPos.fetch_add(count, std::memory_order_release);
    return count;
}

std::size_t ByteRing::Skip(std::size_t count) noexcept
{
    // Skips at most what is readable and returns the number actually dropped.
    const std::size_t taken = std::min(count, Readable());
    m_readPos.fetch_add(taken, std::memory_order_release);
    return taken;
}

} // namespace dravo::winmm
