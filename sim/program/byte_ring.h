// A single-producer single-consumer byte ring for the JACK process callback:
// no lock and no allocation after construction, so either end may be a
// real-time thread. Whole writes only, so a reader never sees half a message.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace dravo::sim {

class CByteRing {
public:
    // `capacity` is rounded up to a power of two.
    explicit CByteRing(std::size_t capacity);
    CByteRing(const CByteRing&) = delete;
    CByteRing& operator=(const CByteRing&) = delete;

    std::size_t Capacity() const { return m_mask + 1; }

    // Producer side. Writes all of `first` and then all of `second`, or nothing.
    bool Write(std::span<const std::uint8_t> first, std::span<const std::uint8_t> second = {});
    std::size_t FreeSpace() const;

    // Consumer side.
    std::size_t Available() const;
    // Copies up to out.size() bytes without taking them; returns how many.
    std::size_t Peek(std::span<std::uint8_t> out) const;
    // Takes up to out.size() bytes; returns how many.
    std::size_t Read(std::span<std::uint8_t> out);
    // Takes up to `count` bytes without copying them.
    std::size_t Skip(std::size_t count);

private:
    void CopyIn(std::size_t position, std::span<const std::uint8_t> bytes);
    void CopyOut(std::size_t position, std::span<std::uint8_t> out) const;

    std::unique_ptr<std::uint8_t[]> m_data;
    std::size_t m_mask;
    // Running totals; the producer alone moves m_written, the consumer m_read.
    std::atomic<std::size_t> m_written{0};
    std::atomic<std::size_t> m_read{0};
};

// Messages in a byte ring: a 4-byte length (little end first), then the bytes.
inline constexpr std::size_t FRAME_HEADER = 4;
bool WriteFrame(CByteRing& ring, std::span<const std::uint8_t> message);
// Length of the next frame's message, when its header has arrived.
bool PeekFrameLength(const CByteRing& ring, std::uint32_t& length);

} // namespace dravo::sim
