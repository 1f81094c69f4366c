// The unit's main-thread work in lumora-sim: received bytes to the unit with
// their arrival time, answers into the output ring when they fall due.
#include "sim/program/unit_pump.h"

#include "sim/sim_unit.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace dravo::sim {
namespace {

using Bytes = std::vector<std::uint8_t>;

const Bytes IDENTITY_REQUEST{0xF0, 0x7E, 0x00, 0x06, 0x01, 0xF7};
const Bytes MODE_QUERY{0xF0, 0x52, 0x00, 0x64, 0x01, 0xF7};
const Bytes FINISH{0xF0, 0x52, 0x00, 0x64, 0x04, 0xF7};
const Bytes STATUS_OK_REPLY{0xF0, 0x52, 0x00, 0x64, 0x00, 0x00, 0xF7};

// Takes the next whole frame out of the ring; empty when there is none.
Bytes NextFrame(ByteRing& ring)
{
    std::uint32_t length = 0;
    if (!PeekFrameLength(ring, length) || ring.Readable() < FRAME_HEADER + length)
        return {};
    ring.Skip(FRAME_HEADER);
    Bytes message(length);
    ring.Read(message);
    return message;
}

TEST(UnitPump, AnswersWhatArrivedWhenItsTimeHasCome)
{
    UnitConfig config;
    config.timing.replyDelayMs = 100;
    CSimUnit unit(config);
    ByteRing fromHost(1024);
    ByteRing toHost(1024);
    CUnitPump pump(unit, fromHost, toHost);

    // Split across two arrivals, as a port may hand it over.
    ASSERT_TRUE(fromHost.Write(std::span(MODE_QUERY).first(3)));
    pump.Step(1000);
    EXPECT_FALSE(pump.NextDue().has_value());
    ASSERT_TRUE(fromHost.Write(std::span(MODE_QUERY).subspan(3)));
    pump.Step(1000);
    EXPECT_EQ(pump.NextDue(), std::optional<std::uint64_t>(1100));
    EXPECT_EQ(toHost.Readable(), 0u);

    pump.Step(1099);
    EXPECT_EQ(toHost.Readable(), 0u);
    pump.Step(1100);
    EXPECT_EQ(NextFrame(toHost), STATUS_OK_REPLY);
    EXPECT_FALSE(pump.NextDue().has_value());
    EXPECT_EQ(unit.Record().arrivalMs, std::vector<std::uint64_t>{1000});
}

TEST(UnitPump, AnAnswerThatFindsTheRingFullWaitsItsTurn)
{
    CSimUnit unit;
    ByteRing fromHost(1024);
    ByteRing toHost(32); // room for one Identity Reply frame (19 bytes), not two
    CUnitPump pump(unit, fromHost, toHost);

    ASSERT_TRUE(fromHost.Write(IDENTITY_REQUEST, IDENTITY_REQUEST));
    ASSERT_TRUE(fromHost.Write(MODE_QUERY));
    pump.Step(0);
    EXPECT_FALSE(pump.AllQueued());

    const Bytes first = NextFrame(toHost);
    ASSERT_EQ(first.size(), 15u);
    EXPECT_EQ(first[4], 0x02); // Identity Reply
    pump.Step(1);
    EXPECT_EQ(NextFrame(toHost), first);
    pump.Step(2);
    EXPECT_TRUE(pump.AllQueued());
    EXPECT_EQ(NextFrame(toHost), STATUS_OK_REPLY);
}

TEST(UnitPump, FinishIsAnsweredOnceItsReplyIsInTheRing)
{
    UnitConfig config;
    config.timing.replyDelayMs = 10;
    CSimUnit unit(config);
    ByteRing fromHost(1024);
    ByteRing toHost(1024);
    CUnitPump pump(unit, fromHost, toHost);

    ASSERT_TRUE(fromHost.Write(MODE_QUERY));
    pump.Step(0);
    pump.Step(10);
    EXPECT_FALSE(pump.FinishAnswered());

    ASSERT_TRUE(fromHost.Write(FINISH));
    pump.Step(20);
    EXPECT_FALSE(pump.FinishAnswered()); // answered only at 30
    pump.Step(30);
    EXPECT_TRUE(pump.FinishAnswered());
    EXPECT_EQ(NextFrame(toHost), STATUS_OK_REPLY);
    EXPECT_EQ(NextFrame(toHost), STATUS_OK_REPLY);
}

} // namespace
} // namespace dravo::sim
