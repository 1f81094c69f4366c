/*
 * Tests MidiParser by feeding byte streams through RecordingSink and comparing the events it
 * records: short messages packed into a number, and long buffers tagged Complete, Full or Cut. The
 * table cases cover running status, real-time bytes, system common messages and SysEx framing, all
 * with buffers large enough to hold each message. The buffer tests shrink the buffer to 8 bytes or
 * withhold buffers, to show how a SysEx spreads over several buffers or is lost. The feed tests
 * call Feed directly and check how many bytes each call consumes. The split tests check that a
 * stream gives the same events however it is cut into pieces, and the last tests cover the two
 * ways to abandon a message, Interrupt and Reset.
 */
#include "parser_sink.h"

#include <gtest/gtest.h>

#include <random>

namespace dravo::winmm::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Runs one fresh parser over the stream with an unlimited supply of buffers of bufferSize bytes.
// It fails the test if the parser wrote past a lent span or stopped consuming bytes. An empty
// pieces list feeds everything at once.
std::vector<ParsedEvent> ParseAll(const Bytes& bytes, std::size_t bufferSize = 64, std::vector<std::size_t> pieces = {})
{
    MidiParser parser;
    RecordingSink sink(bufferSize);
    FeedInPieces(parser, sink, bytes, pieces);
    EXPECT_FALSE(sink.overflow);
    EXPECT_FALSE(sink.stuck);
    return sink.events;
}

struct StreamCase {
    const char* name;
    Bytes input;
    std::vector<ParsedEvent> expected;
};

class ParserStreams : public testing::TestWithParam<StreamCase> {};

// A packed short message has the status in its lowest byte and the data bytes above it, so 90 3C
// 64 becomes 0x643C90. A message with one data byte, such as C2 05, leaves the top byte zero:
// 0x05C2.
TEST_P(ParserStreams, GivesWinMMEvents)
{
    const StreamCase& c = GetParam();
    // The buffer is the default 64 bytes, so no expected SysEx here spans two buffers.
    EXPECT_EQ(ParseAll(c.input), c.expected);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Streams, ParserStreams, testing::Values(
    StreamCase{"NoteOn", {0x90, 0x3C, 0x64}, {Short(0x643C90)}},
    StreamCase{"RunningStatus", {0x90, 0x3C, 0x64, 0x3E, 0x00}, {Short(0x643C90), Short(0x003E90)}},
    StreamCase{"ProgramChangeHasOneDataByte", {0xC2, 0x05, 0x07}, {Short(0x05C2), Short(0x07C2)}},
    StreamCase{"ChannelPressureHasOneDataByte", {0xD0, 0x40}, {Short(0x40D0)}},
    StreamCase{"PitchBendHasTwo", {0xE1, 0x00, 0x40}, {Short(0x4000E1)}},
    StreamCase{"RealTimeInsideChannelMessage", {0x90, 0xF8, 0x3C, 0xFE, 0x64}, {Short(0xF8), Short(0xFE), Short(0x643C90)}},
    StreamCase{"DataWithoutStatusDropped", {0x3C, 0x64, 0x90, 0x3C, 0x64}, {Short(0x643C90)}},
    StreamCase{"IncompleteMessageReplacedByStatus", {0x90, 0x3C, 0xB0, 0x07, 0x64}, {Short(0x6407B0)}},
    StreamCase{"LoneF7Ignored", {0xF7, 0x90, 0x3C, 0x64}, {Short(0x643C90)}},
    StreamCase{"LoneF7EndsRunningStatus", {0x90, 0x3C, 0x64, 0xF7, 0x3C, 0x64}, {Short(0x643C90)}},
    StreamCase{"QuarterFrame", {0xF1, 0x25}, {Short(0x25F1)}},
    StreamCase{"SongPosition", {0xF2, 0x10, 0x20}, {Short(0x2010F2)}},
    StreamCase{"SongSelect", {0xF3, 0x03}, {Short(0x03F3)}},
    StreamCase{"TuneRequestAlone", {0xF6}, {Short(0xF6)}},
    StreamCase{"UndefinedCommonAlone", {0xF4, 0xF5}, {Short(0xF4), Short(0xF5)}},
    StreamCase{"SystemCommonEndsRunningStatus", {0x90, 0x3C, 0x64, 0xF6, 0x3C, 0x64}, {Short(0x643C90), Short(0xF6)}},
    StreamCase{"SystemCommonHasNoRunningStatus", {0xF3, 0x01, 0x02}, {Short(0x01F3)}},
    StreamCase{"SysEx", {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7},
               {Long(LongEnd::Complete, {0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7})}},
    StreamCase{"EmptySysEx", {0xF0, 0xF7}, {Long(LongEnd::Complete, {0xF0, 0xF7})}},
    StreamCase{"RealTimeInsideSysEx", {0xF0, 0x01, 0xF8, 0x02, 0xFA, 0xF7},
               {Short(0xF8), Short(0xFA), Long(LongEnd::Complete, {0xF0, 0x01, 0x02, 0xF7})}},
    StreamCase{"SysExCutByChannelStatus", {0xF0, 0x01, 0x02, 0x90, 0x3C, 0x64},
               {Long(LongEnd::Cut, {0xF0, 0x01, 0x02}), Short(0x643C90)}},
    StreamCase{"SysExCutBySysEx", {0xF0, 0x01, 0xF0, 0x02, 0xF7},
               {Long(LongEnd::Cut, {0xF0, 0x01}), Long(LongEnd::Complete, {0xF0, 0x02, 0xF7})}},
    StreamCase{"SysExCutBySystemCommon", {0xF0, 0x01, 0xF6}, {Long(LongEnd::Cut, {0xF0, 0x01}), Short(0xF6)}},
    StreamCase{"SysExEndsRunningStatus", {0x90, 0x3C, 0x64, 0xF0, 0xF7, 0x3C, 0x64},
               {Short(0x643C90), Long(LongEnd::Complete, {0xF0, 0xF7})}},
    StreamCase{"UnendedSysExGivesNothingYet", {0xF0, 0x01, 0x02}, {}}),
    [](const testing::TestParamInfo<StreamCase>& param) { return param.param.name; });
// clang-format on

Bytes SysEx(std::size_t length, std::uint8_t seed = 0)
{
    // Data bytes are masked to 7 bits so none is read as a status. With seed 0, byte 1 is 31 &
    // 0x7F = 0x1F. The length must be at least 2 so that F0 and F7 get separate slots.
    Bytes bytes(length);
    bytes.front() = 0xF0;
    for (std::size_t i = 1; i + 1 < length; ++i)
        bytes[i] = static_cast<std::uint8_t>((i * 31 + seed) & 0x7F);
    bytes.back() = 0xF7;
    return bytes;
}

// The range from, from + count must lie inside bytes.
Bytes Slice(const Bytes& bytes, std::size_t from, std::size_t count)
{
    return {bytes.begin() + static_cast<std::ptrdiff_t>(from),
            bytes.begin() + static_cast<std::ptrdiff_t>(from + count)};
}

TEST(ParserBuffers, SysExLongerThanTheBufferFillsOneAfterAnother)
{
    // With 8-byte buffers, 20 bytes fill two buffers that come back Full, and the last 4 bytes,
    // ending in F7, come back Complete.
    const Bytes message = SysEx(20);
    EXPECT_EQ(ParseAll(message, 8), (std::vector<ParsedEvent>{
                                        Long(LongEnd::Full, Slice(message, 0, 8)),
                                        Long(LongEnd::Full, Slice(message, 8, 8)),
                                        Long(LongEnd::Complete, Slice(message, 16, 4)),
                                    }));
}

TEST(ParserBuffers, MessageThatFillsTheBufferExactlyIsComplete)
{
    // The 16th byte, F7, lands in the last slot of the second buffer, so that buffer ends Complete
    // rather than Full followed by an empty buffer.
    const Bytes message = SysEx(16);
    EXPECT_EQ(ParseAll(message, 8), (std::vector<ParsedEvent>{
                                        Long(LongEnd::Full, Slice(message, 0, 8)),
                                        Long(LongEnd::Complete, Slice(message, 8, 8)),
                                    }));
}

TEST(ParserBuffers, EndByteAfterAFullBufferComesAlone)
{
    // Eight bytes fill the first buffer before F7 arrives, so F7 goes alone into a second buffer.
    const Bytes message = SysEx(9);
    EXPECT_EQ(ParseAll(message, 8), (std::vector<ParsedEvent>{
                                        Long(LongEnd::Full, Slice(message, 0, 8)),
                                        Long(LongEnd::Complete, {0xF7}),
                                    }));
}

TEST(ParserBuffers, CutAfterAFullBufferHandsBackOnlyWhatTheLastBufferHolds)
{
    // With F7 replaced by a note on, 11 SysEx bytes remain: 8 go back in the Full buffer, and the
    // Cut buffer holds only bytes 8 to 10.
    Bytes stream = SysEx(12);
    stream.back() = 0x90; // a note on cuts it
    stream.push_back(0x3C);
    stream.push_back(0x64);
    EXPECT_EQ(ParseAll(stream, 8), (std::vector<ParsedEvent>{
                                       Long(LongEnd::Full, Slice(stream, 0, 8)),
                                       Long(LongEnd::Cut, Slice(stream, 8, 3)),
                                       Short(0x643C90),
                                   }));
}

TEST(ParserBuffers, WithoutABufferSysExIsLostButOtherMessagesArrive)
{
    MidiParser parser;
    // Zero buffers, so LongSpace returns an empty span. The SysEx bytes are dropped, but the
    // real-time F8 inside the SysEx still arrives, and the parser leaves the SysEx at F7, so the
    // note on parses normally.
    RecordingSink sink(64, 0);
    const Bytes stream{0xF0, 0x01, 0xF8, 0x02, 0xF7, 0x90, 0x3C, 0x64};
    FeedInPieces(parser, sink, stream);
    EXPECT_EQ(sink.events, (std::vector<ParsedEvent>{Short(0xF8), Short(0x643C90)}));
    EXPECT_FALSE(parser.InSysEx());
}

TEST(ParserBuffers, BufferQueuedDuringASysExTakesTheRest)
{
    MidiParser parser;
    RecordingSink sink(64, 0);
    // No buffer is available yet, so F0 01 02 are lost. The buffer added next takes only the bytes
    // that follow, and the message still ends Complete.
    FeedInPieces(parser, sink, Bytes{0xF0, 0x01, 0x02});
    sink.AddBuffers(1);
    FeedInPieces(parser, sink, Bytes{0x03, 0xF7});
    EXPECT_EQ(sink.events, (std::vector<ParsedEvent>{Long(LongEnd::Complete, {0x03, 0xF7})}));
}

TEST(ParserFeed, StopsAfterEachHandBackSoABufferCanBeQueuedAgain)
{
    MidiParser parser;
    RecordingSink sink(64, 1); // one buffer, queued again after each hand-back
    const Bytes stream{0xF0, 0x01, 0xF7, 0xF0, 0x02, 0xF7};
    // Feed returns after the first F7 hands its only buffer back, having used 3 bytes, before the
    // second F0 can find no buffer.
    const std::size_t used = parser.Feed(stream, sink);
    ASSERT_EQ(used, 3u);
    sink.AddBuffers(1); // what the callback does with the buffer it got
    EXPECT_EQ(parser.Feed(std::span(stream).subspan(used), sink), 3u);
    EXPECT_EQ(sink.events, (std::vector<ParsedEvent>{Long(LongEnd::Complete, {0xF0, 0x01, 0xF7}),
                                                     Long(LongEnd::Complete, {0xF0, 0x02, 0xF7})}));
}

TEST(ParserFeed, CuttingStatusByteIsLeftForTheNextCall)
{
    MidiParser parser;
    RecordingSink sink(64);
    const Bytes stream{0xF0, 0x01, 0x90, 0x3C, 0x64};
    // The SysEx is cut at 0x90, and Feed returns 2 without consuming that status byte. The next
    // call consumes it and completes the note on.
    EXPECT_EQ(parser.Feed(stream, sink), 2u);
    EXPECT_EQ(parser.Feed(std::span(stream).subspan(2), sink), 3u);
    EXPECT_EQ(sink.events, (std::vector<ParsedEvent>{Long(LongEnd::Cut, {0xF0, 0x01}), Short(0x643C90)}));
}

TEST(ParserSplits, SysExSplitAcrossThreeReads)
{
    // The slices are 7, 15 and 8 bytes long. Nothing is handed back until the last slice brings
    // F7, and one buffer then holds all 30 bytes.
    const Bytes message = SysEx(30);
    MidiParser parser;
    RecordingSink sink(64);
    FeedInPieces(parser, sink, Slice(message, 0, 7));
    FeedInPieces(parser, sink, Slice(message, 7, 15));
    EXPECT_TRUE(sink.events.empty());
    FeedInPieces(parser, sink, Slice(message, 22, 8));
    EXPECT_EQ(sink.events, (std::vector<ParsedEvent>{Long(LongEnd::Complete, message)}));
}

Bytes MixedStream()
{
    // The stream mixes running status and a 150-byte SysEx that needs three 64-byte buffers. It
    // adds a SysEx holding FE that the B0 status cuts, a short SysEx, system common messages, a
    // lone F7 and a trailing stray data byte.
    Bytes stream{0x90, 0x3C, 0x64, 0x3E, 0x40};
    const Bytes big = SysEx(150, 3);
    stream.insert(stream.end(), big.begin(), big.end());
    stream.insert(stream.end(), {0xF8, 0xC0, 0x05, 0xF0, 0x01, 0xFE, 0x02, 0xB0, 0x7B, 0x00, 0x11, 0xF7});
    const Bytes small = SysEx(7, 9);
    stream.insert(stream.end(), small.begin(), small.end());
    stream.insert(stream.end(), {0xF2, 0x01, 0x02, 0xF1, 0x7F, 0xF7, 0x01});
    return stream;
}

TEST(ParserSplits, ByteByByteGivesTheSameAsOneBlock)
{
    const Bytes stream = MixedStream();
    const std::vector<ParsedEvent> whole = ParseAll(stream, 64);
    // Requiring at least 8 events keeps the equality below from passing on a stream that parses to
    // almost nothing.
    ASSERT_GE(whole.size(), 8u);
    EXPECT_EQ(ParseAll(stream, 64, {1}), whole);
}

TEST(ParserSplits, RandomSplitsAndBufferSizesGiveTheSameAsOneBlock)
{
    // The fixed seed makes every round the same on every run.
    std::mt19937 random(20240611);
    for (int round = 0; round < 200; ++round) {
        Bytes stream(1 + random() % 400);
        for (std::uint8_t& byte : stream) {
            // Mostly data, with every kind of status byte now and then.
            const auto pick = random() % 10;
            // Seven picks in ten give a data byte below 0x80. The others give any status byte from
            // 0x80 to 0xFF, including real-time bytes, F0 and F7.
            byte = static_cast<std::uint8_t>(pick < 7 ? random() % 0x80 : 0x80 + random() % 0x80);
        }
        // Buffers of 1 to 40 bytes make a SysEx often span several buffers. The 1 to 5 piece sizes
        // of 1 to 20 bytes are cycled.
        const std::size_t bufferSize = 1 + random() % 40;
        std::vector<std::size_t> pieces(1 + random() % 5);
        for (std::size_t& piece : pieces)
            piece = 1 + random() % 20;
        EXPECT_EQ(ParseAll(stream, bufferSize, pieces), ParseAll(stream, bufferSize)) << "round " << round;
    }
}

TEST(ParserInterrupt, CutsASysExInProgressAndForgetsRunningStatus)
{
    MidiParser parser;
    RecordingSink sink(64);
    FeedInPieces(parser, sink, Bytes{0x90, 0x3C, 0x64, 0xF0, 0x01});
    // Interrupt returns true because it hands back the SysEx in progress as Cut F0 01. It also
    // drops running status, so the later 3C 64 give no note on; the stray 02 and F7 are ignored.
    EXPECT_TRUE(parser.Interrupt(sink));
    FeedInPieces(parser, sink, Bytes{0x02, 0xF7, 0x3C, 0x64});
    EXPECT_EQ(sink.events, (std::vector<ParsedEvent>{Short(0x643C90), Long(LongEnd::Cut, {0xF0, 0x01})}));
}

TEST(ParserInterrupt, OutsideASysExHandsNothingBack)
{
    MidiParser parser;
    RecordingSink sink(64);
    FeedInPieces(parser, sink, Bytes{0x90, 0x3C});
    // Outside a SysEx, Interrupt returns false and records nothing. It still forgets the half-done
    // 90 3C, so neither 64 nor the following 3C 64 completes a note on.
    EXPECT_FALSE(parser.Interrupt(sink));
    FeedInPieces(parser, sink, Bytes{0x64, 0x3C, 0x64});
    EXPECT_TRUE(sink.events.empty());
}

TEST(ParserReset, ForgetsAMessageInProgressWithoutEvents)
{
    MidiParser parser;
    RecordingSink sink(64);
    FeedInPieces(parser, sink, Bytes{0xF0, 0x01, 0x02});
    // Reset drops the SysEx without a Cut event. The 03 and F7 that follow are then ignored, and
    // only the note on remains.
    parser.Reset();
    FeedInPieces(parser, sink, Bytes{0x03, 0xF7, 0x90, 0x3C, 0x64});
    EXPECT_EQ(sink.events, (std::vector<ParsedEvent>{Short(0x643C90)}));
}

} // namespace
} // namespace dravo::winmm::test
