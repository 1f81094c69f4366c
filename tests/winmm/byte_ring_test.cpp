#include "platform/winmm/core/byte_ring.h"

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
    ASSERT_TRUE(ring.Write(Bytes{9, 9, 9, 9, 9, 9}));
    ASSERT_EQ(ring.Read(std::span(out).first(6)), 6u);
    ASSERT_TRUE(ring.Write(Bytes{1, 2, 3}, Bytes{4, 5, 6, 7, 8}));
    ASSERT_EQ(ring.Read(out), 8u);
    EXPECT_EQ(out, (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST(ByteRing, ProducerAndConsumerThreadsSeeEveryByteInOrder)
{
    ByteRing ring(64);
    constexpr std::size_t TOTAL = 200'000;
    std::thread producer([&ring] {
        std::size_t next = 0;
        while (next < TOTAL) {
            std::uint8_t chunk[7];
            const std::size_t count = std::min<std::size_t>(7, TOTAL - next);
            for (std::size_t i = 0; i < count; ++i)
                chunk[i] = static_cast<std::uint8_t>((next + i) * 7);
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

} // namespace
} // namespace dravo::winmm
