// Whole messages through the ring between the JACK process callback and the unit's thread.
#include "sim/program/frames.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

namespace dravo::sim {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(Frames, CarryTheirLength)
{
    // A 64-byte ring that is still empty has no frame, so PeekFrameLength reports false and the
    // test can trust later true results.
    ByteRing ring(64);
    std::uint32_t length = 0;
    EXPECT_FALSE(PeekFrameLength(ring, length));
    const Bytes message{0xF0, 0x52, 0x00, 0x64, 0x00, 0x00, 0xF7};
    ASSERT_TRUE(WriteFrame(ring, message));
    ASSERT_TRUE(PeekFrameLength(ring, length));
    EXPECT_EQ(length, message.size());
    // PeekFrameLength only looks at the header and leaves it in the ring. The reader skips
    // FRAME_HEADER bytes before reading the body; without that step, Read would hand back header
    // bytes as message bytes.
    ring.Skip(FRAME_HEADER);
    Bytes out(length);
    EXPECT_EQ(ring.Read(out), length);
    EXPECT_EQ(out, message);
    // A frame larger than the room left is refused whole.
    EXPECT_FALSE(WriteFrame(ring, Bytes(61)));
    // The ring was drained by the read above, so Readable staying 0 shows that the refused write
    // left neither a header nor part of a body behind.
    EXPECT_EQ(ring.Readable(), 0u);
}

TEST(Frames, CrossThreadsWholeAndInOrder)
{
    // Frames of 1 to 300 bytes go through a ring of only 1024 bytes, so the producer often meets
    // too little room. The order of frames and their wrapping around the ring's end then get
    // exercised many times.
    constexpr std::uint32_t FRAMES = 20000;
    ByteRing ring(1024);
    std::thread producer([&] {
        for (std::uint32_t n = 0; n < FRAMES; ++n) {
            // Frame n is 1 + n % 300 bytes long, each byte equal to n's low eight bits. For
            // example, n = 301 gives two bytes of 0x2D.
            const Bytes frame(1 + n % 300, static_cast<std::uint8_t>(n));
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            // A refused write is retried whole until it fits. The 10 s deadline per frame ends the
            // producer instead of blocking the join forever if the consumer stops reading.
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
        // The consumer recomputes each frame's length and fill byte from its own count. A lost,
        // repeated, reordered or torn frame therefore shows up as a mismatch.
        if (ring.Read(frame) != length || length != 1 + received % 300)
            intact = false;
        for (const std::uint8_t b : frame)
            intact = intact && b == static_cast<std::uint8_t>(received);
        ++received;
    }
    // Joined before the checks, so the producer's captured references to the ring never outlive
    // it.
    producer.join();
    EXPECT_EQ(received, FRAMES);
    EXPECT_TRUE(intact);
}

} // namespace
} // namespace dravo::sim
