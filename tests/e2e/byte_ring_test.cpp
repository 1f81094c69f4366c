// The lock-free ring between the JACK process callback and the unit's thread.
#include "sim/program/byte_ring.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <numeric>
#include <thread>
#include <vector>

namespace dravo::sim {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Each byte is one more than the last, counting from `first` and wrapping at 256 as uint8_t does;
// for example, Sequence(3, 200) gives 200, 201, 202.
Bytes Sequence(std::size_t length, std::uint8_t first)
{
    Bytes bytes(length);
    std::iota(bytes.begin(), bytes.end(), first);
    return bytes;
}

TEST(ByteRing, CapacityIsAPowerOfTwo)
{
    // The capacity asked for is rounded up to a power of two, so 17 becomes 32, and 0 becomes 2.
    EXPECT_EQ(CByteRing(16).Capacity(), 16u);
    EXPECT_EQ(CByteRing(17).Capacity(), 32u);
    EXPECT_EQ(CByteRing(0).Capacity(), 2u);
}

TEST(ByteRing, BytesComeOutInOrderAcrossTheWrap)
{
    CByteRing ring(16);
    Bytes out(16);
    // Walk the write position round the ring several times with odd sizes.
    std::uint8_t next = 0;
    std::uint8_t expected = 0;
    // Since 11 does not divide 16, the write and read positions land at a different spot each
    // round and cross the end of the storage on most rounds, so the split copy across the wrap is
    // exercised both ways.
    for (int round = 0; round < 20; ++round) {
        const Bytes in = Sequence(11, next);
        ASSERT_TRUE(ring.Write(in));
        next = static_cast<std::uint8_t>(next + 11);
        ASSERT_EQ(ring.Available(), 11u);
        ASSERT_EQ(ring.Read(out), 11u);
        for (std::size_t i = 0; i < 11; ++i)
            ASSERT_EQ(out[i], static_cast<std::uint8_t>(expected + i)) << "round " << round;
        expected = static_cast<std::uint8_t>(expected + 11);
    }
}

TEST(ByteRing, AWriteThatDoesNotFitWritesNothing)
{
    CByteRing ring(16);
    ASSERT_TRUE(ring.Write(Sequence(10, 0)));
    // A two-part Write is all or nothing: 4 + 3 = 7 bytes exceed the 6 free, so neither part goes
    // in.
    EXPECT_FALSE(ring.Write(Sequence(4, 100), Sequence(3, 200)));
    EXPECT_EQ(ring.Available(), 10u);
    EXPECT_EQ(ring.FreeSpace(), 6u);
    EXPECT_TRUE(ring.Write(Sequence(4, 100), Sequence(2, 200)));
    // Writing 4 + 2 = 6 fills the ring to exactly 16 bytes, so no slot is held back to tell a full
    // ring from an empty one.
    EXPECT_EQ(ring.FreeSpace(), 0u);

    Bytes out(16);
    ASSERT_EQ(ring.Read(out), 16u);
    EXPECT_EQ(Bytes(out.begin() + 10, out.end()), (Bytes{100, 101, 102, 103, 200, 201}));
}

TEST(ByteRing, PeekLeavesTheBytesAndSkipTakesThem)
{
    CByteRing ring(8);
    ASSERT_TRUE(ring.Write(Sequence(5, 1)));
    Bytes out(3);
    EXPECT_EQ(ring.Peek(out), 3u);
    EXPECT_EQ(out, (Bytes{1, 2, 3}));
    EXPECT_EQ(ring.Available(), 5u);
    // Skip drops bytes without copying them and returns how many it dropped.
    EXPECT_EQ(ring.Skip(2), 2u);
    EXPECT_EQ(ring.Read(out), 3u);
    EXPECT_EQ(out, (Bytes{3, 4, 5}));
    // With nothing left, Skip(4) drops nothing and returns 0, so Skip never goes past Available().
    EXPECT_EQ(ring.Skip(4), 0u);
    EXPECT_EQ(ring.Read(out), 0u);
}

TEST(ByteRing, FramesCarryTheirLength)
{
    CByteRing ring(64);
    std::uint32_t length = 0;
    // An empty ring has no header to read, so no length comes back.
    EXPECT_FALSE(PeekFrameLength(ring, length));
    const Bytes message{0xF0, 0x52, 0x00, 0x64, 0x00, 0x00, 0xF7};
    ASSERT_TRUE(WriteFrame(ring, message));
    ASSERT_TRUE(PeekFrameLength(ring, length));
    EXPECT_EQ(length, message.size());
    // PeekFrameLength leaves the header in place; the reader skips it before reading the body of
    // `length` bytes.
    ring.Skip(FRAME_HEADER);
    Bytes out(length);
    EXPECT_EQ(ring.Read(out), length);
    EXPECT_EQ(out, message);
    // A frame larger than the room left is refused whole.
    EXPECT_FALSE(WriteFrame(ring, Bytes(61)));
    // The refused frame left neither its header nor part of its body behind.
    EXPECT_EQ(ring.Available(), 0u);
}

// One producer and one consumer thread, as the process callback and the unit's
// thread are: every frame arrives whole, in order.
TEST(ByteRing, FramesCrossThreadsWholeAndInOrder)
{
    constexpr std::uint32_t FRAMES = 20000;
    CByteRing ring(1024);
    std::thread producer([&] {
        for (std::uint32_t n = 0; n < FRAMES; ++n) {
            // Frame n has length 1 + n % 300 (1 to 300 bytes) and is filled with the low byte of
            // n, so the consumer can tell a torn, short or reordered frame.
            const Bytes frame(1 + n % 300, static_cast<std::uint8_t>(n));
            // The deadline applies to each frame, so a consumer that stops reading cannot keep
            // join() waiting forever.
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!WriteFrame(ring, frame)) {
                if (std::chrono::steady_clock::now() > deadline)
                    return;
                std::this_thread::yield();
            }
        }
    });
    std::uint32_t received = 0;
    bool intact = true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    Bytes frame;
    while (received < FRAMES && std::chrono::steady_clock::now() < deadline) {
        std::uint32_t length = 0;
        if (!PeekFrameLength(ring, length)) {
            std::this_thread::yield();
            continue;
        }
        ring.Skip(FRAME_HEADER);
        frame.assign(length, 0);
        // The length is checked against the frame number the consumer expects, and the bytes are
        // checked below, so a frame that arrives out of order fails both checks.
        if (ring.Read(frame) != length || length != 1 + received % 300)
            intact = false;
        for (const std::uint8_t b : frame)
            intact = intact && b == static_cast<std::uint8_t>(received);
        ++received;
    }
    producer.join();
    EXPECT_EQ(received, FRAMES);
    EXPECT_TRUE(intact);
}

} // namespace
} // namespace dravo::sim
