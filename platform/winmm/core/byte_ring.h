// Single-producer, single-consumer byte ring without locks, so a real-time thread
// (the JACK process callback, a driver's reader) can hand bytes to the layer's own
// delivery thread without blocking or allocating.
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

    // Producer: writes both parts or nothing.
    bool Write(std::span<const std::uint8_t> first, std::span<const std::uint8_t> second = {}) noexcept;

    // Consumer.
    std::size_t Readable() const noexcept;
    // Reads up to out.size() bytes; returns how many.
    std::size_t Read(std::span<std::uint8_t> out) noexcept;

    std::size_t Capacity() const noexcept { return m_mask + 1; }

private:
    std::unique_ptr<std::uint8_t[]> m_data;
    std::size_t m_mask;
    // Free-running positions; their difference is the fill.
    alignas(64) std::atomic<std::size_t> m_writePos{0};
    alignas(64) std::atomic<std::size_t> m_readPos{0};
};

} // namespace dravo::winmm
