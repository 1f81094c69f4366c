/*
 * These tests check that CSysExStream picks whole messages out of a byte stream that arrives in
 * pieces and counts every byte it throws away, and that CSimUnit does the same with the bytes it
 * receives. The table-driven test runs each case through a fresh stream.
 */
#include "sim/sim_unit.h"
#include "sim/sysex_stream.h"
#include "tests/sim/sim_test_support.h"

#include <gtest/gtest.h>

#include <vector>

namespace dravo::sim::test {
namespace {

// The same stream gets every piece, so a message split over several Feed calls is joined by the
// stream's own state. Each message the callback hands over is copied, in order, into the result.
std::vector<Bytes> FeedAll(CSysExStream& stream, const std::vector<Bytes>& pieces)
{
    std::vector<Bytes> messages;
    for (const Bytes& piece : pieces)
        stream.Feed(piece, [&](std::span<const std::uint8_t> m) { messages.emplace_back(m.begin(), m.end()); });
    return messages;
}

TEST(SysExStream, TakesMessagesOutOfAStream)
{
    struct Case {
        const char* name;
        std::vector<Bytes> pieces;
        std::vector<Bytes> messages;
        // The expected GarbageBytes() total, e.g. "garbage between" expects 4: three stray bytes
        // before a plus the single byte between a and b.
        std::uint32_t garbage;
    };
    const Bytes a{0xF0, 0x52, 0x00, 0x64, 0x01, 0xF7};
    const Bytes b{0xF0, 0x7E, 0x00, 0x06, 0x01, 0xF7};
    const Case cases[] = {
        {"two in one piece", {{0xF0, 0x52, 0x00, 0x64, 0x01, 0xF7, 0xF0, 0x7E, 0x00, 0x06, 0x01, 0xF7}}, {a, b}, 0},
        {"split across three pieces", {{0xF0, 0x52}, {0x00, 0x64}, {0x01, 0xF7}}, {a}, 0},
        {"garbage between", {{0x12, 0x90, 0x40}, a, {0x7F}, b}, {a, b}, 4},
        {"real-time bytes inside", {{0xF0, 0x52, 0xF8, 0x00, 0x64, 0xFE, 0x01, 0xF7}}, {a}, 0},
        {"status byte cuts a message off", {{0xF0, 0x52, 0x00, 0x90, 0x40, 0x7F}, a}, {a}, 6},
        {"new start drops the partial one", {{0xF0, 0x52, 0x00}, a}, {a}, 3},
        {"lone end", {{0xF7}, a}, {a}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new stream per case, so neither a partial message nor the garbage count carries over
        // into the next case.
        CSysExStream stream;
        EXPECT_EQ(FeedAll(stream, c.pieces), c.messages);
        EXPECT_EQ(stream.GarbageBytes(), c.garbage);
    }
}

TEST(SysExStream, DropsOverlongMessages)
{
    CSysExStream stream;
    Bytes huge(CSysExStream::MAX_MESSAGE + 10, 0x11);
    huge.front() = 0xF0;
    huge.back() = 0xF7;
    const Bytes a{0xF0, 0x52, 0x00, 0x64, 0x01, 0xF7};
    EXPECT_EQ(FeedAll(stream, {huge, a}), std::vector<Bytes>{a});
    // The whole overlong message, MAX_MESSAGE + 10 bytes, is counted as garbage, and the following
    // message still gets through.
    EXPECT_EQ(stream.GarbageBytes(), huge.size());
}

TEST(SysExStream, UnitTakesMessagesFromGarbage)
{
    CSimUnit unit;
    Bytes stream{0x00, 0x45, 0xF8};
    const Bytes query = UnitCommandMessage(MODEL, 0x01);
    stream.insert(stream.end(), query.begin(), query.end());
    stream.push_back(0x33);
    unit.ReceiveBytes(stream, 0);
    // Exactly one status reply shows that the query was found among the stray bytes around it.
    EXPECT_EQ(Drain(unit, 0), std::vector<Bytes>{StatusReply(0)});
    EXPECT_EQ(unit.GarbageBytes(), 3u);
}

} // namespace
} // namespace dravo::sim::test
