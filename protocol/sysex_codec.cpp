#include "protocol/sysex_codec.h"

#include <array>

namespace dravo {
namespace {

constexpr std::uint32_t CRC_POLY = 0xEDB88320u;

constexpr std::size_t CRC_SLICES = 16;

// Slicing-by-16: table[0] is the classic byte table, table[k] advances a byte k
// places further, so sixteen bytes cost sixteen independent look-ups and one
// dependent step. 16 KiB of tables still sit in the L1 cache.
constexpr std::array<std::array<std::uint32_t, 256>, CRC_SLICES> MakeCrcTables()
{
    std::array<std::array<std::uint32_t, 256>, CRC_SLICES> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 1u) ? (c >> 1) ^ CRC_POLY : c >> 1;
        t[0][i] = c;
    }
    for (std::uint32_t i = 0; i < 256; ++i)
        for (std::size_t k = 1; k < CRC_SLICES; ++k)
            t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFFu];
    return t;
}

constexpr auto CRC_TABLES = MakeCrcTables();

// One group of n raw bytes (1 to 7) becomes a high-bit byte and n 7-bit bytes;
// bit 6 of the high-bit byte carries the first raw byte's top bit.
inline void PackGroup(std::uint8_t* dst, const std::uint8_t* src, std::uint32_t n)
{
    std::uint32_t high = 0;
    for (std::uint32_t j = 0; j < n; ++j) {
        high |= (std::uint32_t{src[j]} >> 7) << (6 - j);
        dst[1 + j] = static_cast<std::uint8_t>(src[j] & 0x7Fu);
    }
    dst[0] = static_cast<std::uint8_t>(high);
}

// The n raw bytes of a group whose high-bit byte is src[0].
inline void UnpackGroup(std::uint8_t* dst, const std::uint8_t* src, std::uint32_t n)
{
    const std::uint32_t high = src[0];
    for (std::uint32_t j = 0; j < n; ++j)
        dst[j] = static_cast<std::uint8_t>((src[1 + j] & 0x7Fu) | ((high >> (6 - j)) & 1u) << 7);
}

// Little-endian load spelled out, so the result is the same on any host.
constexpr std::uint32_t Load32(const std::uint8_t* p)
{
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
}

} // namespace

void Encode7x5(std::uint32_t value, std::span<std::uint8_t, 5> out)
{
    for (std::size_t k = 0; k < 5; ++k)
        out[k] = static_cast<std::uint8_t>((value >> (7 * k)) & 0x7Fu);
}

std::uint32_t Decode7x5(std::span<const std::uint8_t, 5> in)
{
    return (std::uint32_t{in[0]} & 0x7Fu) | (std::uint32_t{in[1]} & 0x7Fu) << 7 | (std::uint32_t{in[2]} & 0x7Fu) << 14 |
           (std::uint32_t{in[3]} & 0x7Fu) << 21 | (std::uint32_t{in[4]} & 0x0Fu) << 28;
}

std::uint32_t Pack7in8(std::span<std::uint8_t> out, std::span<const std::uint8_t> raw)
{
    if (raw.size() > UINT32_MAX / 2)
        return 0;
    const auto rawLength = static_cast<std::uint32_t>(raw.size());
    const std::uint32_t packedLength = PackedLength(rawLength);
    if (out.size() < packedLength)
        return 0;

    std::uint8_t* dst = out.data();
    const std::uint8_t* src = raw.data();
    // Whole groups with a constant size, so the compiler unrolls them.
    for (std::uint32_t g = rawLength / PACK_GROUP_RAW; g != 0; --g) {
        PackGroup(dst, src, PACK_GROUP_RAW);
        dst += PACK_GROUP_PACKED;
        src += PACK_GROUP_RAW;
    }
    if (const std::uint32_t rest = rawLength % PACK_GROUP_RAW; rest != 0)
        PackGroup(dst, src, rest);
    return packedLength;
}

std::uint32_t Unpack8to7(std::span<std::uint8_t> out, std::span<const std::uint8_t> packed)
{
    if (packed.size() > UINT32_MAX)
        return 0;
    const auto packedLength = static_cast<std::uint32_t>(packed.size());
    const std::uint32_t rawLength = UnpackedLength(packedLength);
    if (out.size() < rawLength)
        return 0;

    std::uint8_t* dst = out.data();
    const std::uint8_t* src = packed.data();
    for (std::uint32_t g = packedLength / PACK_GROUP_PACKED; g != 0; --g) {
        UnpackGroup(dst, src, PACK_GROUP_RAW);
        dst += PACK_GROUP_RAW;
        src += PACK_GROUP_PACKED;
    }
    // A final group of r packed bytes gives r - 1; a lone high-bit byte gives nothing.
    if (const std::uint32_t rest = packedLength % PACK_GROUP_PACKED; rest > 1)
        UnpackGroup(dst, src, rest - 1);
    return rawLength;
}

std::uint32_t SysExCrc32Update(std::uint32_t crc, std::span<const std::uint8_t> data)
{
    const std::uint8_t* p = data.data();
    std::size_t n = data.size();
    const auto& t = CRC_TABLES;
    while (n >= 16) {
        const std::uint32_t a = crc ^ Load32(p);
        const std::uint32_t b = Load32(p + 4);
        const std::uint32_t c = Load32(p + 8);
        const std::uint32_t d = Load32(p + 12);
        crc = t[15][a & 0xFFu] ^ t[14][(a >> 8) & 0xFFu] ^ t[13][(a >> 16) & 0xFFu] ^ t[12][a >> 24] ^
              t[11][b & 0xFFu] ^ t[10][(b >> 8) & 0xFFu] ^ t[9][(b >> 16) & 0xFFu] ^ t[8][b >> 24] ^ t[7][c & 0xFFu] ^
              t[6][(c >> 8) & 0xFFu] ^ t[5][(c >> 16) & 0xFFu] ^ t[4][c >> 24] ^ t[3][d & 0xFFu] ^
              t[2][(d >> 8) & 0xFFu] ^ t[1][(d >> 16) & 0xFFu] ^ t[0][d >> 24];
        p += 16;
        n -= 16;
    }
    while (n-- != 0)
        crc = (crc >> 8) ^ t[0][(crc ^ *p++) & 0xFFu];
    return crc;
}

std::uint32_t SysExCrc32(std::span<const std::uint8_t> data)
{
    return SysExCrc32Update(SYSEX_CRC_START, data);
}

} // namespace dravo
