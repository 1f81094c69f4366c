/*
 * Checks ByteRing, a byte queue with a fixed capacity that the constructor rounds up to a power of
 * two, at least 2. Write takes one or two spans and puts all of their bytes in, or none of them.
 * Read and Skip take bytes out, and Peek copies bytes but leaves them in. Most cases walk the read
 * and write positions past the end of the buffer, because that is where a ring splits a copy in
 * two. One case runs a producer thread and a consumer thread at the same time and checks that
 * every byte arrives once and in order.
 */
#include "platform/winmm/emulation/byte_ring.h"

#include <gtest/gtest.h>

#include <numeric>
#include <thread>
#include <vector>

namespace dravo::winmm {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(ByteRing, WritesAllOrNothing)
{
    ByteRing ring(8);
    const Bytes five{1, 2, 3, 4, 5};
    EXPECT_TRUE(ring.Write(five));
    EXPECT_FALSE(ring.Write(five)); // 3 free: nothing of it goes in
    EXPECT_EQ(ring.Readable(), 5u);
    Bytes out(8);
    EXPECT_EQ(ring.Read(out), 5u);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 5), five);
}

TEST(ByteRing, WrapsAroundTheEndWithBothParts)
{
    ByteRing ring(8);
    Bytes out(8);
    // After 6 bytes in and 6 out, both positions stand at 6, so the next 8 bytes fill 2 slots
    // before the end and 6 from the start.
    ASSERT_TRUE(ring.Write(Bytes{9, 9, 9, 9, 9, 9}));
    ASSERT_EQ(ring.Read(std::span(out).first(6)), 6u);
    // The two spans go in as one message: the bytes of the first come out before the bytes of the
    // second.
    ASSERT_TRUE(ring.Write(Bytes{1, 2, 3}, Bytes{4, 5, 6, 7, 8}));
    ASSERT_EQ(ring.Read(out), 8u);
    EXPECT_EQ(out, (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST(ByteRing, ProducerAndConsumerThreadsSeeEveryByteInOrder)
{
    ByteRing ring(64);
    // 200000 is not a multiple of 7, so the last write holds 3 bytes. Writes of 7 and reads of 13
    // against a capacity of 64 keep moving the chunk edges across the wrap.
    constexpr std::size_t TOTAL = 200'000;
    std::thread producer([&ring] {
        std::size_t next = 0;
        while (next < TOTAL) {
            std::uint8_t chunk[7];
            const std::size_t count = std::min<std::size_t>(7, TOTAL - next);
            for (std::size_t i = 0; i < count; ++i)
                chunk[i] = static_cast<std::uint8_t>((next + i) * 7);
            // A write that does not fit is retried whole, and next moves only when it succeeds;
            // this relies on Write being all or nothing.
            if (ring.Write(std::span(chunk, count)))
                next += count;
            else
                std::this_thread::yield();
        }
    });
    std::size_t received = 0;
    bool inOrder = true;
    std::uint8_t buffer[13];
    while (received < TOTAL) {
        const std::size_t count = ring.Read(buffer);
        for (std::size_t i = 0; i < count; ++i)
            inOrder &= buffer[i] == static_cast<std::uint8_t>((received + i) * 7);
        received += count;
        if (count == 0)
            std::this_thread::yield();
    }
    producer.join();
    EXPECT_TRUE(inOrder);
    EXPECT_EQ(ring.Readable(), 0u);
}

Bytes Sequence(std::size_t length, std::uint8_t first)
{
    Bytes bytes(length);
    std::iota(bytes.begin(), bytes.end(), first);
    return bytes;
}

TEST(ByteRing, CapacityIsAPowerOfTwo)
{
    EXPECT_EQ(ByteRing(16).Capacity(), 16u);
    EXPECT_EQ(ByteRing(17).Capacity(), 32u);
    // A requested capacity of 0 still gives 2, the smallest ring.
    EXPECT_EQ(ByteRing(0).Capacity(), 2u);
}

TEST(ByteRing, BytesComeOutInOrderAcrossTheWrap)
{
    ByteRing ring(16);
    Bytes out(16);
    // Walk the write position round the ring several times with odd sizes.
    std::uint8_t next = 0;
    std::uint8_t expected = 0;
    // With capacity 16 and 11 bytes per round, the start position goes 0, 11, 6, 1, 12 and so on,
    // so most rounds split across the end. The uint8_t counters wrap at 256 together.
    for (int round = 0; round < 20; ++round) {
        const Bytes in = Sequence(11, next);
        ASSERT_TRUE(ring.Write(in));
        next = static_cast<std::uint8_t>(next + 11);
        ASSERT_EQ(ring.Readable(), 11u);
        ASSERT_EQ(ring.Read(out), 11u);
        for (std::size_t i = 0; i < 11; ++i)
            ASSERT_EQ(out[i], static_cast<std::uint8_t>(expected + i)) << "round " << round;
        expected = static_cast<std::uint8_t>(expected + 11);
    }
}

TEST(ByteRing, AWriteThatDoesNotFitWritesNothing)
{
    ByteRing ring(16);
    ASSERT_TRUE(ring.Write(Sequence(10, 0)));
    // 10 bytes are used and 6 are free. 4 + 3 = 7 does not fit, so nothing goes in; 4 + 2 = 6 then
    // fills the ring exactly.
    EXPECT_FALSE(ring.Write(Sequence(4, 100), Sequence(3, 200)));
    EXPECT_EQ(ring.Readable(), 10u);
    EXPECT_EQ(ring.FreeSpace(), 6u);
    EXPECT_TRUE(ring.Write(Sequence(4, 100), Sequence(2, 200)));
    EXPECT_EQ(ring.FreeSpace(), 0u);

    Bytes out(16);
    ASSERT_EQ(ring.Read(out), 16u);
    EXPECT_EQ(Bytes(out.begin() + 10, out.end()), (Bytes{100, 101, 102, 103, 200, 201}));
}

TEST(ByteRing, PeekLeavesTheBytesAndSkipTakesThem)
{
    ByteRing ring(8);
    ASSERT_TRUE(ring.Write(Sequence(5, 1)));
    Bytes out(3);
    EXPECT_EQ(ring.Peek(out), 3u);
    EXPECT_EQ(out, (Bytes{1, 2, 3}));
    EXPECT_EQ(ring.Readable(), 5u);
    EXPECT_EQ(ring.Skip(2), 2u);
    EXPECT_EQ(ring.Read(out), 3u);
    EXPECT_EQ(out, (Bytes{3, 4, 5}));
    // The ring is empty after the read, so Skip takes nothing and reports 0.
    EXPECT_EQ(ring.Skip(4), 0u);
    EXPECT_EQ(ring.Read(out), 0u);
}

// One producer and one consumer thread, as the process callback and the unit's
// thread are: every frame arrives whole, in order.

} // namespace
} // namespace dravo::winmm
