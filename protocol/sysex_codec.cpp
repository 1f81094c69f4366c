#include "protocol/sysex_codec.h"

#include <array>

namespace dravo {
namespace {

constexpr std::uint32_t CRC_POLY = 0xEDB88320u;

// Slicing-by-4 tables: table[0] is the classic byte table, table[k] advances k more bytes.
constexpr std::array<std::array<std::uint32_t, 256>, 4> MakeCrcTables()
{
    std::array<std::array<std::uint32_t, 256>, 4> t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 1u) ? (c >> 1) ^ CRC_POLY : c >> 1;
        t[0][i] = c;
    }
    for (std::uint32_t i = 0; i < 256; ++i)
        for (std::size_t k = 1; k < 4; ++k)
            t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFFu];
    return t;
}

constexpr auto CRC_TABLES = MakeCrcTables();

} // namespace

void Encode7x5(std::uint32_t value, std::span<std::uint8_t, 5> out)
{
    for (std::size_t k = 0; k < 5; ++k)
        out[k] = static_cast<std::uint8_t>((value >> (7 * k)) & 0x7Fu);
}

std::uint32_t Decode7x5(std::span<const std::uint8_t, 5> in)
{
    return (std::uint32_t{in[0]} & 0x7Fu) | (std::uint32_t{in[1]} & 0x7Fu) << 7 |
           (std::uint32_t{in[2]} & 0x7Fu) << 14 | (std::uint32_t{in[3]} & 0x7Fu) << 21 |
           (std::uint32_t{in[4]} & 0x0Fu) << 28;
}

std::uint32_t Pack7in8(std::span<std::uint8_t> out, std::span<const std::uint8_t> raw)
{
    const auto rawLength = static_cast<std::uint32_t>(raw.size());
    const std::uint32_t packedLength = PackedLength(rawLength);
    if (raw.size() > UINT32_MAX / 2 || out.size() < packedLength)
        return 0;

    std::uint8_t* dst = out.data();
    const std::uint8_t* src = raw.data();
    std::uint32_t left = rawLength;
    while (left != 0) {
        const std::uint32_t n = left < PACK_GROUP_RAW ? left : PACK_GROUP_RAW;
        std::uint8_t high = 0;
        for (std::uint32_t j = 0; j < n; ++j) {
            high = static_cast<std::uint8_t>(high | ((src[j] >> 7) << (6 - j)));
            dst[1 + j] = static_cast<std::uint8_t>(src[j] & 0x7Fu);
        }
        dst[0] = high;
        dst += n + 1;
        src += n;
        left -= n;
    }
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
    std::uint32_t left = packedLength;
    while (left != 0) {
        const std::uint32_t r = left < PACK_GROUP_PACKED ? left : PACK_GROUP_PACKED;
        const std::uint8_t high = src[0];
        for (std::uint32_t j = 0; j + 1 < r; ++j)
            dst[j] = static_cast<std::uint8_t>((src[1 + j] & 0x7Fu) | (((high >> (6 - j)) & 1u) << 7));
        dst += r - 1;
        src += r;
        left -= r;
    }
    return rawLength;
}

std::uint32_t SysExCrc32(std::span<const std::uint8_t> data)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    const std::uint8_t* p = data.data();
    std::size_t n = data.size();
    while (n >= 4) {
        crc ^= std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
               std::uint32_t{p[3]} << 24;
        crc = CRC_TABLES[3][crc & 0xFFu] ^ CRC_TABLES[2][(crc >> 8) & 0xFFu] ^
              CRC_TABLES[1][(crc >> 16) & 0xFFu] ^ CRC_TABLES[0][crc >> 24];
        p += 4;
        n -= 4;
    }
    while (n-- != 0)
        crc = (crc >> 8) ^ CRC_TABLES[0][(crc ^ *p++) & 0xFFu];
    return crc;
}

} // namespace dravo
