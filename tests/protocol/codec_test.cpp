/*
 * Tests the SysEx codec. Pack7in8 turns raw bytes into groups of up to seven 7-bit data bytes,
 * each group led by a byte that holds their top bits, and Unpack8to7 reverses it. PackedLength and
 * UnpackedLength give the matching sizes. Encode7x5 and Decode7x5 split a 32-bit number into five
 * 7-bit bytes, low bits first. SysExCrc32 is a CRC-32 register left without the final inversion,
 * checked against zlib. Fixed vectors pin exact bytes, and seeded random round trips cover every
 * length up to CHUNK_SIZE.
 */
#include "protocol/messages.h"
#include "protocol/sysex_codec.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <array>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

namespace dravo {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The caller's seeded engine makes every run produce the same bytes.
Bytes RandomBytes(std::mt19937& rng, std::size_t length)
{
    std::uniform_int_distribution<int> byte(0, 255);
    Bytes out(length);
    for (auto& b : out)
        b = static_cast<std::uint8_t>(byte(rng));
    return out;
}

TEST(Pack7in8, WorkedExample)
{
    // The top bits 1, 0, 1 of the three bytes go to bits 6, 5 and 4 of the lead byte, giving 0x40
    // | 0x10 = 0x50. The data bytes then keep only their low 7 bits: 0x00, 0x01 and 0x7F.
    const std::array<std::uint8_t, 3> raw{0x80, 0x01, 0xFF};
    std::array<std::uint8_t, 8> packed{};
    ASSERT_EQ(Pack7in8(packed, raw), 4u);
    EXPECT_EQ(packed[0], 0x50);
    EXPECT_EQ(packed[1], 0x00);
    EXPECT_EQ(packed[2], 0x01);
    EXPECT_EQ(packed[3], 0x7F);
}

TEST(SysExCrc32, KnownValues)
{
    const std::array<std::uint8_t, 3> abc{'a', 'b', 'c'};
    // The standard CRC-32 of "abc" is 0x352441C2, and the register without the final inversion is
    // its complement. Empty input leaves the register at its start value of all ones.
    EXPECT_EQ(SysExCrc32(abc), 0xCADBBE3Du);
    EXPECT_EQ(SysExCrc32({}), 0xFFFFFFFFu);
}

// Raw bytes and their exact packing, checked in both directions.
struct PackCase {
    const char* name;
    Bytes raw;
    Bytes packed;
};

// Name the case in failure messages instead of dumping its bytes.
void PrintTo(const PackCase& c, std::ostream* os)
{
    *os << c.name;
}

class PackVectors : public testing::TestWithParam<PackCase> {};

TEST_P(PackVectors, PacksAndUnpacksExactly)
{
    const PackCase& c = GetParam();
    // Output buffers are exactly the expected size, so the returned count must equal that size.
    Bytes packed(c.packed.size());
    EXPECT_EQ(Pack7in8(packed, c.raw), c.packed.size());
    EXPECT_EQ(packed, c.packed);

    Bytes raw(c.raw.size());
    EXPECT_EQ(Unpack8to7(raw, c.packed), c.raw.size());
    EXPECT_EQ(raw, c.raw);
}

// Each case takes its test name from its name field. In SecondGroupStartsAfterSeven the eighth
// byte, 0x80, opens a new group with lead byte 0x40, which gives 10 packed bytes. In
// FourBytesInFive the top bits 1, 0, 1, 0 give a lead byte of 0x50.
INSTANTIATE_TEST_SUITE_P(
    Codec, PackVectors,
    testing::Values(
        PackCase{"WorkedExample", {0x80, 0x01, 0xFF}, {0x50, 0x00, 0x01, 0x7F}},
        PackCase{"FFAtGroupStartSetsBit6", {0xFF}, {0x40, 0x7F}},
        PackCase{"NoTopBitsGiveHighByteZero",
                 {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07},
                 {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07}},
        PackCase{"SeventhByteIsBit0",
                 {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80},
                 {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
        PackCase{
            "AllTopBits", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, {0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F}},
        PackCase{"FourBytesInFive", {0xF1, 0x02, 0x83, 0x04}, {0x50, 0x71, 0x02, 0x03, 0x04}},
        PackCase{"SecondGroupStartsAfterSeven",
                 {0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x80},
                 {0x40, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x40, 0x00}},
        PackCase{"SixBytesInSeven", {0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, {0x3E, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F}}),
    [](const testing::TestParamInfo<PackCase>& p) { return std::string(p.param.name); });

TEST(PackedLength, WorkedLengths)
{
    struct Case {
        std::uint32_t raw;
        std::uint32_t packed;
    };
    // Each full group of 7 raw bytes packs to 8, and a remainder r adds r + 1. For example, 8
    // gives 8 + 2 = 10, and 4096 = 585 * 7 + 1 gives 4680 + 2 = 4682.
    for (const Case c : {Case{0, 0}, Case{1, 2}, Case{4, 5}, Case{6, 7}, Case{7, 8}, Case{8, 10}, Case{13, 15},
                         Case{14, 16}, Case{3480, 3978}, Case{4096, 4682}}) {
        EXPECT_EQ(PackedLength(c.raw), c.packed) << "raw " << c.raw;
        EXPECT_EQ(UnpackedLength(c.packed), c.raw) << "packed " << c.packed;
    }
    // The largest message: a 4096-byte chunk.
    EXPECT_EQ(WriteMessageLength(PackedLength(4096)), 4700u);
}

TEST(Unpack8to7, FinalGroupOfSevenGivesSix)
{
    // The top bit of raw byte j comes from bit 6 - j of the lead byte. Since 0x3F clears bit 6 and
    // sets bits 5 to 1, it gives 0x7F and then five 0xFF bytes.
    const Bytes packed{0x3F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F};
    Bytes raw(6, 0xEE);
    ASSERT_EQ(Unpack8to7(raw, packed), 6u);
    EXPECT_EQ(raw, (Bytes{0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST(Unpack8to7, TopBitsOfPackedBytesDoNotLeakIn)
{
    // Only bit (6 - j) of the high byte decides a raw byte's top bit: a set top bit
    // on a data byte or bit 7 of the high byte must not.
    const Bytes packed{0x80, 0xFF, 0x81};
    // Lead byte 0x80 has bits 6 and 5 clear, so both raw bytes take only the low 7 bits of their
    // data bytes.
    Bytes raw(2);
    ASSERT_EQ(Unpack8to7(raw, packed), 2u);
    EXPECT_EQ(raw, (Bytes{0x7F, 0x01}));
}

TEST(Unpack8to7, LoneHighByteAtTheEndGivesNothing)
{
    // After one full group of eight, the trailing 0x40 has no data byte, so only 7 raw bytes come
    // out.
    const Bytes packed{0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x40};
    Bytes raw(7);
    ASSERT_EQ(Unpack8to7(raw, packed), 7u);
    EXPECT_EQ(raw, (Bytes{0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07}));
}

TEST(PackRoundTrip, EveryLengthUpTo4096)
{
    std::mt19937 rng(20240601);
    for (std::uint32_t length = 0; length <= CHUNK_SIZE; ++length) {
        const Bytes raw = RandomBytes(rng, length);
        // The same length rule written out in full. For example, length 13 gives 8 + 7 = 15.
        const std::uint32_t expected = (length / 7) * 8 + (length % 7 != 0 ? length % 7 + 1 : 0);
        // Exact-size heap blocks: ASan flags a write one past the end.
        Bytes packed(expected);
        ASSERT_EQ(Pack7in8(packed, raw), expected) << "length " << length;
        // Every packed byte must be below 0x80, so that it can be a SysEx data byte.
        for (std::uint8_t b : packed)
            ASSERT_LT(b, 0x80) << "length " << length;
        Bytes back(length);
        ASSERT_EQ(Unpack8to7(back, packed), length);
        ASSERT_EQ(back, raw) << "length " << length;
    }
}

TEST(PackBuffers, TooSmallWritesNothing)
{
    std::mt19937 rng(7);
    for (std::uint32_t length : {1u, 6u, 7u, 8u, 100u, 4096u}) {
        const Bytes raw = RandomBytes(rng, length);
        const std::uint32_t packedLength = PackedLength(length);
        // A buffer one byte short of the needed size gets 0 and is left untouched, which the 0xAA
        // filler shows. For length 1, the raw output buffer is empty.
        Bytes packedOut(packedLength - 1, 0xAA);
        EXPECT_EQ(Pack7in8(packedOut, raw), 0u) << length;
        EXPECT_EQ(packedOut, Bytes(packedLength - 1, 0xAA)) << length;

        Bytes packed(packedLength);
        ASSERT_EQ(Pack7in8(packed, raw), packedLength);
        Bytes rawOut(length - 1, 0xAA);
        EXPECT_EQ(Unpack8to7(rawOut, packed), 0u) << length;
        EXPECT_EQ(rawOut, Bytes(length - 1, 0xAA)) << length;
    }
}

struct SevenBitCase {
    std::uint32_t value;
    std::array<std::uint8_t, 5> bytes;
};

void PrintTo(const SevenBitCase& c, std::ostream* os)
{
    *os << "value " << c.value;
}

class SevenBitNumbers : public testing::TestWithParam<SevenBitCase> {};

TEST_P(SevenBitNumbers, EncodeAndDecode)
{
    const SevenBitCase& c = GetParam();
    // The 0xEE filler shows that all five bytes are written, including the zero ones.
    std::array<std::uint8_t, 5> out{0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
    Encode7x5(c.value, out);
    EXPECT_EQ(out, c.bytes);
    EXPECT_EQ(Decode7x5(c.bytes), c.value);
}

// For example, 0x22FFC splits into 0x7C, then (0x22FFC >> 7) & 0x7F = 0x5F, then 0x22FFC >> 14 =
// 0x08. For 0xFFFFFFFF, the fifth byte holds only bits 28 to 31, giving 0x0F.
INSTANTIATE_TEST_SUITE_P(Codec, SevenBitNumbers,
                         testing::Values(SevenBitCase{0, {0x00, 0x00, 0x00, 0x00, 0x00}},
                                         SevenBitCase{0x7F, {0x7F, 0x00, 0x00, 0x00, 0x00}},
                                         SevenBitCase{0x80, {0x00, 0x01, 0x00, 0x00, 0x00}},
                                         SevenBitCase{4, {0x04, 0x00, 0x00, 0x00, 0x00}},
                                         SevenBitCase{0x22FFC, {0x7C, 0x5F, 0x08, 0x00, 0x00}},
                                         SevenBitCase{0x4000, {0x00, 0x00, 0x01, 0x00, 0x00}},
                                         SevenBitCase{0x3FC000, {0x00, 0x00, 0x7F, 0x01, 0x00}},
                                         SevenBitCase{0x10000000, {0x00, 0x00, 0x00, 0x00, 0x01}},
                                         SevenBitCase{0xCADBBE3D, {0x3D, 0x7C, 0x6E, 0x56, 0x0C}},
                                         SevenBitCase{0xFFFFFFFF, {0x7F, 0x7F, 0x7F, 0x7F, 0x0F}}));

TEST(Decode7x5, IgnoresBitsOutsideTheNumber)
{
    const std::array<std::uint8_t, 5> allSet{0x7F, 0x7F, 0x7F, 0x7F, 0x7F};
    EXPECT_EQ(Decode7x5(allSet), 0xFFFFFFFFu);
    // Bit 7 of every byte is ignored, as are bits 4 to 7 of the fifth byte, so this input decodes
    // to 0.
    const std::array<std::uint8_t, 5> onlyIgnoredBits{0x80, 0x80, 0x80, 0x80, 0xF0};
    EXPECT_EQ(Decode7x5(onlyIgnoredBits), 0u);
}

TEST(SevenBitNumbers, RandomRoundTrip)
{
    std::mt19937 rng(99);
    for (int i = 0; i < 10000; ++i) {
        const auto value = static_cast<std::uint32_t>(rng());
        std::array<std::uint8_t, 5> bytes{};
        Encode7x5(value, bytes);
        for (std::uint8_t b : bytes)
            ASSERT_LT(b, 0x80);
        ASSERT_EQ(Decode7x5(bytes), value);
    }
}

TEST(SysExCrc32, CheckValueOfTheDigits)
{
    const std::string digits = "123456789";
    const auto* p = reinterpret_cast<const std::uint8_t*>(digits.data());
    // The usual CRC-32 check value 0xCBF43926, complemented.
    EXPECT_EQ(SysExCrc32({p, digits.size()}), 0x340BC6D9u);
}

// zlib applies the final inversion that the unit's register leaves out.
std::uint32_t ZlibRegister(std::span<const std::uint8_t> data)
{
    // zlib's crc32 started from 0 returns the inverted result, and complementing it gives the raw
    // register that SysExCrc32 returns.
    return ~static_cast<std::uint32_t>(crc32(0L, data.data(), static_cast<uInt>(data.size())));
}

TEST(SysExCrc32, MatchesZlibAtEveryLengthAndAlignment)
{
    std::mt19937 rng(31337);
    // The pool holds 16 spare bytes, so the 8192-byte case still fits at offset 7.
    const Bytes pool = RandomBytes(rng, 8192 + 16);
    std::vector<std::size_t> lengths;
    for (std::size_t n = 0; n <= 300; ++n)
        lengths.push_back(n);
    for (std::size_t n : {511u, 1024u, 4095u, 4096u, 4097u, 8192u})
        lengths.push_back(n);
    for (std::size_t offset = 0; offset < 8; ++offset)
        for (std::size_t n : lengths) {
            const std::span<const std::uint8_t> data(pool.data() + offset, n);
            ASSERT_EQ(SysExCrc32(data), ZlibRegister(data)) << "offset " << offset << " length " << n;
        }
}

TEST(SysExCrc32, UpdateInPiecesEqualsWhole)
{
    std::mt19937 rng(5);
    const Bytes data = RandomBytes(rng, 100);
    const std::uint32_t whole = SysExCrc32(data);
    for (std::size_t cut = 0; cut <= data.size(); ++cut) {
        const std::span<const std::uint8_t> all(data);
        // The register from the first part is fed to SysExCrc32Update for the rest. At every cut
        // from 0 to 100 this must equal the CRC of the whole buffer.
        const std::uint32_t first = SysExCrc32(all.first(cut));
        EXPECT_EQ(SysExCrc32Update(first, all.subspan(cut)), whole) << "cut " << cut;
    }
    EXPECT_EQ(SysExCrc32Update(SYSEX_CRC_START, data), whole);
}

} // namespace
} // namespace dravo
