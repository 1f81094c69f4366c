/*
 * Checks the builders of outgoing messages byte for byte: each writes a complete SysEx frame into
 * the caller's span and returns its length, or returns 0 and leaves the span untouched when it is
 * too small or a write chunk's length is out of range. Fixed messages are compared with whole
 * expected byte strings, once into a SendBuffer and once into heap buffers of exact and one-short
 * size. Write messages are instead taken apart field by field with the codec's decoders and zlib's
 * CRC-32, over chunks cut from a seeded random image. Length constants and the default
 * UpdateState's model bytes are checked against what the builders produce.
 */
#include "protocol/messages.h"
#include "protocol/sysex_codec.h"
#include "protocol/update_state.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace dravo {
namespace {

using Bytes = std::vector<std::uint8_t>;
using Builder = std::function<std::uint32_t(std::span<std::uint8_t>)>;

// Each case pairs a builder, wrapped to take only the output span, with the exact bytes it must
// produce; the name labels the case in PrintTo and in the generated test names.
struct BuilderCase {
    const char* name;
    Builder build;
    Bytes expected;
};

// Name the case in failure messages instead of dumping its bytes.
void PrintTo(const BuilderCase& c, std::ostream* os)
{
    *os << c.name;
}

class FixedMessages : public testing::TestWithParam<BuilderCase> {};

TEST_P(FixedMessages, CompleteByteString)
{
    const BuilderCase& c = GetParam();
    SendBuffer out{};
    // The returned length must match before the bytes up to it are compared; the SendBuffer is
    // larger than the message, so bytes after the length go unchecked here.
    const std::uint32_t length = c.build(out);
    ASSERT_EQ(length, c.expected.size());
    EXPECT_EQ(Bytes(out.begin(), out.begin() + length), c.expected);
}

TEST_P(FixedMessages, FitsAnExactBufferAndRefusesOneByteLess)
{
    const BuilderCase& c = GetParam();
    // Heap blocks of exact size, so ASan sees any write past the end.
    Bytes exact(c.expected.size());
    EXPECT_EQ(c.build(exact), c.expected.size());
    EXPECT_EQ(exact, c.expected);

    // One byte short must make the builder return 0 and leave every 0xAA fill byte in place, so
    // the size check comes before any byte is written.
    Bytes shorter(c.expected.size() - 1, 0xAA);
    EXPECT_EQ(c.build(shorter), 0u);
    EXPECT_EQ(shorter, Bytes(c.expected.size() - 1, 0xAA));
}

// The last argument names each instantiated test after its case name instead of an index.
INSTANTIATE_TEST_SUITE_P(
    Messages, FixedMessages,
    testing::Values(
        BuilderCase{"IdentityRequest",
                    [](auto out) { return BuildIdentityRequest(out); },
                    {0xF0, 0x7E, 0x00, 0x06, 0x01, 0xF7}},
        BuilderCase{"IdentityReplyNoneAccepted",
                    [](auto out) { return BuildIdentityReply(out, 0x00); },
                    {0xF0, 0x7E, 0x00, 0x06, 0x02, 0x52, 0x00, 0x00, 0x00, 0x00, 0x31, 0x30, 0x30, 0x30, 0xF7}},
        BuilderCase{"IdentityReplyAccepted62",
                    [](auto out) { return BuildIdentityReply(out, 0x62); },
                    {0xF0, 0x7E, 0x00, 0x06, 0x02, 0x52, 0x62, 0x00, 0x00, 0x00, 0x31, 0x30, 0x30, 0x30, 0xF7}},
        BuilderCase{"AcknowledgementAccepted",
                    [](auto out) { return BuildAcknowledgement(out, 0x64, 0x00); },
                    {0xF0, 0x52, 0x00, 0x64, 0x00, 0x00, 0xF7}},
        BuilderCase{"AcknowledgementRefused",
                    [](auto out) { return BuildAcknowledgement(out, 0x64, 0x01); },
                    {0xF0, 0x52, 0x00, 0x64, 0x00, 0x01, 0xF7}},
        BuilderCase{"AcknowledgementModel62",
                    [](auto out) { return BuildAcknowledgement(out, 0x62, 0x00); },
                    {0xF0, 0x52, 0x00, 0x62, 0x00, 0x00, 0xF7}},
        BuilderCase{
            "ModeQuery", [](auto out) { return BuildModeQuery(out, 0x64); }, {0xF0, 0x52, 0x00, 0x64, 0x01, 0xF7}},
        BuilderCase{"Finish", [](auto out) { return BuildFinish(out, 0x62); }, {0xF0, 0x52, 0x00, 0x62, 0x04, 0xF7}},
        BuilderCase{"Erase",
                    [](auto out) { return BuildErase(out, 0x64, 0x3FC000, 0x4000); },
                    {0xF0, 0x52, 0x00, 0x64, 0x0A, 0x00, 0x00, 0x7F, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0xF7}},
        BuilderCase{
            "ReadRequest",
            [](auto out) { return BuildReadRequest(out, 0x64, 0x22FFC, 4); },
            {0xF0, 0x52, 0x00, 0x64, 0x60, 0x30, 0x7C, 0x5F, 0x08, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00, 0xF7}},
        BuilderCase{"WriteWorkedChunk",
                    [](auto out) {
                        const Bytes chunk{0x80, 0x01, 0xFF};
                        return BuildWrite(out, 0x64, 0x22FFC, chunk);
                    },
                    // checksum of 80 01 FF is 0xD592E3A1
                    {0xF0, 0x52, 0x00, 0x64, 0x02, 0x7C, 0x5F, 0x08, 0x00, 0x00, 0x03,
                     0x00, 0x50, 0x00, 0x01, 0x7F, 0x21, 0x47, 0x4B, 0x2C, 0x0D, 0xF7}}),
    [](const testing::TestParamInfo<BuilderCase>& p) { return std::string(p.param.name); });

// Zero addresses and sizes must still give the lengths in the constants that callers size buffers
// by.
TEST(Messages, LengthConstantsMatchTheBuilders)
{
    SendBuffer out{};
    EXPECT_EQ(BuildIdentityRequest(out), IDENTITY_REQUEST_LENGTH);
    EXPECT_EQ(BuildIdentityReply(out, 0), IDENTITY_REPLY_LENGTH);
    EXPECT_EQ(BuildAcknowledgement(out, 0x64, 0), ACKNOWLEDGEMENT_LENGTH);
    EXPECT_EQ(BuildModeQuery(out, 0x64), MODE_QUERY_LENGTH);
    EXPECT_EQ(BuildFinish(out, 0x64), FINISH_LENGTH);
    EXPECT_EQ(BuildErase(out, 0x64, 0, 0), ERASE_LENGTH);
    EXPECT_EQ(BuildReadRequest(out, 0x64, 0, 0), READ_REQUEST_LENGTH);
}

// A default UpdateState, before any identity reply, must carry model 0x64, seen at index 3 of the
// mode query, and accepted model 0x00, seen at index 6 of the identity reply.
TEST(Messages, BeforeIdentificationModel64AndAccepted00)
{
    const UpdateState state;
    SendBuffer out{};
    ASSERT_EQ(BuildModeQuery(out, state.m_model), MODE_QUERY_LENGTH);
    EXPECT_EQ(out[3], 0x64);
    ASSERT_EQ(BuildIdentityReply(out, state.m_acceptedModel), IDENTITY_REPLY_LENGTH);
    EXPECT_EQ(out[6], 0x00);
}

// Checks MIDI SysEx framing: at least two bytes, 0xF0 first, 0xF7 last, and every byte between
// them below 0x80.
bool IsSysEx(std::span<const std::uint8_t> m)
{
    if (m.size() < 2 || m.front() != 0xF0 || m.back() != 0xF7)
        return false;
    for (std::uint8_t b : m.subspan(1, m.size() - 2))
        if (b >= 0x80)
            return false;
    return true;
}

// All-ones arguments set every high bit a builder could pass through; each result must still be
// non-empty valid SysEx, so no argument bit reaches a data byte's top bit.
TEST(Messages, ValidSysExWhateverTheArguments)
{
    const Bytes chunk(10, 0xFF);
    const std::vector<Builder> builders{
        [](auto out) { return BuildIdentityReply(out, 0xFF); },
        [](auto out) { return BuildAcknowledgement(out, 0xFF, 0xFF); },
        [](auto out) { return BuildModeQuery(out, 0xFF); },
        [](auto out) { return BuildFinish(out, 0xFF); },
        [](auto out) { return BuildErase(out, 0xFF, 0xFFFFFFFF, 0xFFFFFFFF); },
        [](auto out) { return BuildReadRequest(out, 0xFF, 0xFFFFFFFF, 0xFFFFFFFF); },
        [&chunk](auto out) { return BuildWrite(out, 0xFF, 0xFFFFFFFF, chunk); },
    };
    for (std::size_t i = 0; i < builders.size(); ++i) {
        SendBuffer out{};
        const std::uint32_t length = builders[i](out);
        ASSERT_NE(length, 0u) << "builder " << i;
        EXPECT_TRUE(IsSysEx({out.data(), length})) << "builder " << i;
    }
}

// Takes a write message apart independently of the builder and checks every field.
void ExpectWriteMessage(std::span<const std::uint8_t> m, std::uint8_t model, std::uint32_t address,
                        std::span<const std::uint8_t> chunk)
{
    // The layout checked: five header bytes, a five-byte address, two length bytes with the low
    // seven bits first, the packed data, a five-byte checksum and 0xF7, hence packed + 18.
    const std::uint32_t packed = PackedLength(static_cast<std::uint32_t>(chunk.size()));
    ASSERT_EQ(m.size(), packed + 18u);
    ASSERT_TRUE(IsSysEx(m));
    EXPECT_EQ(Bytes(m.begin(), m.begin() + 5), (Bytes{0xF0, 0x52, 0x00, model, 0x02}));
    EXPECT_EQ(Decode7x5(m.subspan<5, 5>()), address);
    // Worked: 0x18 and 0x1B give 24 + 27 * 128 = 3480.
    EXPECT_EQ(m[10] | m[11] << 7, static_cast<int>(chunk.size()));
    Bytes raw(chunk.size());
    ASSERT_EQ(Unpack8to7(raw, m.subspan(12, packed)), chunk.size());
    EXPECT_TRUE(std::equal(raw.begin(), raw.end(), chunk.begin(), chunk.end()));
    // The checksum field must decode to the bitwise complement of zlib's CRC-32 of the raw,
    // unpacked chunk, not of the packed bytes.
    const auto zlibValue = static_cast<std::uint32_t>(crc32(0L, chunk.data(), static_cast<uInt>(chunk.size())));
    EXPECT_EQ(Decode7x5(m.subspan(12 + packed).first<5>()), ~zlibValue);
}

class WriteMessage : public testing::Test {
protected:
    // A whole image's worth of constant data; chunks are views into it.
    void SetUp() override
    {
        // A fixed seed gives the same image on every run, so a failure reproduces.
        std::mt19937 rng(4242);
        std::uniform_int_distribution<int> byte(0, 255);
        auto data = std::make_unique<std::uint8_t[]>(IMAGE_SIZE);
        for (std::size_t i = 0; i < IMAGE_SIZE; ++i)
            data[i] = static_cast<std::uint8_t>(byte(rng));
        m_image = std::move(data);
    }

    std::span<const std::uint8_t> Image() const { return {m_image.get(), IMAGE_SIZE}; }

    static constexpr std::size_t IMAGE_SIZE = 1 << 20;
    // Const elements keep chunks read-only views; SetUp fills a mutable block first, then moves it
    // in.
    std::unique_ptr<const std::uint8_t[]> m_image;
};

TEST_F(WriteMessage, FullChunkFromTheMiddleOfAnImage)
{
    // The sixth full chunk; length bytes 0x00 and 0x20 give 32 * 128 = 4096 bytes, which pack to
    // 4700 - 18 = 4682.
    const auto chunk = Image().subspan(5 * CHUNK_SIZE, CHUNK_SIZE);
    Bytes out(4700); // exactly the largest message
    ASSERT_EQ(BuildWrite(out, 0x64, 0x10000, chunk), 4700u);
    EXPECT_EQ(out[10], 0x00);
    EXPECT_EQ(out[11], 0x20);
    ExpectWriteMessage(out, 0x64, 0x10000, chunk);
}

TEST_F(WriteMessage, ShortLastChunkAtTheImageEnd)
{
    // Ends exactly at the end of the image's allocation: a read past it shows under ASan.
    const auto chunk = Image().last(3480);
    // 3480 bytes pack to 3996 - 18 = 3978.
    SendBuffer out{};
    const std::uint32_t length = BuildWrite(out, 0x62, 0x3F0000, chunk);
    ASSERT_EQ(length, 3996u);
    EXPECT_EQ(out[10], 0x18);
    EXPECT_EQ(out[11], 0x1B);
    ExpectWriteMessage({out.data(), length}, 0x62, 0x3F0000, chunk);
}

TEST_F(WriteMessage, ChunkLengthLimits)
{
    SendBuffer out{};
    out.fill(0xAA);
    // An empty chunk and one past MAX_CHUNK_LENGTH are both refused with 0; out[0] still holding
    // 0xAA shows neither wrote.
    EXPECT_EQ(BuildWrite(out, 0x64, 0, Image().first(0)), 0u);
    EXPECT_EQ(BuildWrite(out, 0x64, 0, Image().first(MAX_CHUNK_LENGTH + 1)), 0u);
    EXPECT_EQ(out[0], 0xAA);

    const auto one = Image().first(1);
    std::uint32_t length = BuildWrite(out, 0x64, 0, one);
    // One byte packs to two, so the shortest write message is 20 bytes.
    ASSERT_EQ(length, 20u);
    ExpectWriteMessage({out.data(), length}, 0x64, 0, one);

    const auto longest = Image().first(MAX_CHUNK_LENGTH);
    length = BuildWrite(out, 0x64, 0, longest);
    ASSERT_EQ(length, PackedLength(MAX_CHUNK_LENGTH) + 18);
    // Both length bytes at 0x7F put the longest chunk at 127 + 127 * 128 = 16383 bytes, the most
    // two seven-bit length bytes can hold.
    EXPECT_EQ(out[10], 0x7F);
    EXPECT_EQ(out[11], 0x7F);
    ExpectWriteMessage({out.data(), length}, 0x64, 0, longest);
}

TEST_F(WriteMessage, BufferOneByteShortWritesNothing)
{
    // 4699 is one below the 4700-byte full-chunk message; the builder must return 0 and leave
    // every byte as filled.
    Bytes out(4699, 0xAA);
    EXPECT_EQ(BuildWrite(out, 0x64, 0, Image().first(CHUNK_SIZE)), 0u);
    EXPECT_EQ(out, Bytes(4699, 0xAA));
}

} // namespace
} // namespace dravo
