// Single-producer, single-consumer byte ring without locks, so a real-time thread
// (the JACK process callback, a driver's reader) can hand bytes to another thread
// without blocking or allocating, and take bytes from one likewise.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace dravo::winmm {

class ByteRing {
public:
    // `capacity` is rounded up to a power of two.
    explicit ByteRing(std::size_t capacity);
    ByteRing(const ByteRing&) = delete;
    ByteRing& operator=(const ByteRing&) = delete;

    std::size_t Capacity() const noexcept { return m_mask + 1; }

    // Producer: writes both parts or nothing, so a reader never sees half of a record.
    bool Write(std::span<const std::uint8_t> first, std::span<const std::uint8_t> second = {}) noexcept;
    std::size_t FreeSpace() const noexcept;

    // Consumer.
    std::size_t Readable() const noexcept;
    // Copies up to out.size() bytes without taking them; returns how many.
    std::size_t Peek(std::span<std::uint8_t> out) const noexcept;
    // Takes up to out.size() bytes; returns how many.
    std::size_t Read(std::span<std::uint8_t> out) noexcept;
    // Takes up to `count` bytes without copying them; returns how many.
    std::size_t Skip(std::size_t count) noexcept;

private:
    void CopyOut(std::size_t position, std::span<std::uint8_t> out) const noexcept;

    std::unique_ptr<std::uint8_t[]> m_data;
    std::size_t m_mask;
    // Free-running positions; their difference is the fill. The producer alone moves
    // m_writePos, the consumer m_readPos.
    alignas(64) std::atomic<std::size_t> m_writePos{0};
    alignas(64) std::atomic<std::size_t> m_readPos{0};
};

} // namespace dravo::winmm
