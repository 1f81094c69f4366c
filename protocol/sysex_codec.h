// Seven-bit encodings and the checksum used by every message to and from the unit.
// Pure functions over caller-owned buffers; nothing here allocates.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace dravo {

// Raw bytes per packed group, and packed bytes per full group (high-bit byte + 7).
inline constexpr std::uint32_t PACK_GROUP_RAW = 7;
inline constexpr std::uint32_t PACK_GROUP_PACKED = 8;

// Packed length of `rawLength` raw bytes: whole groups of 8, plus (rest + 1) for a short group.
constexpr std::uint32_t PackedLength(std::uint32_t rawLength)
{
    const std::uint32_t rest = rawLength % PACK_GROUP_RAW;
    return (rawLength / PACK_GROUP_RAW) * PACK_GROUP_PACKED + (rest != 0 ? rest + 1 : 0);
}

// Raw bytes that `packedLength` packed bytes unpack to (a final group of r bytes gives r - 1).
constexpr std::uint32_t UnpackedLength(std::uint32_t packedLength)
{
    const std::uint32_t rest = packedLength % PACK_GROUP_PACKED;
    return (packedLength / PACK_GROUP_PACKED) * PACK_GROUP_RAW + (rest != 0 ? rest - 1 : 0);
}

// A 32-bit value as five 7-bit bytes, least significant group first.
void Encode7x5(std::uint32_t value, std::span<std::uint8_t, 5> out);
// Inverse of Encode7x5; only bits 0-3 of the fifth byte count.
std::uint32_t Decode7x5(std::span<const std::uint8_t, 5> in);

// Packs `raw` into `out`. Returns the packed length, or 0 (writing nothing)
// when `out` is shorter than PackedLength(raw.size()).
std::uint32_t Pack7in8(std::span<std::uint8_t> out, std::span<const std::uint8_t> raw);

// Unpacks `packed` into `out`. Returns the number of raw bytes produced, or 0
// (writing nothing) when `out` is shorter than UnpackedLength(packed.size()).
std::uint32_t Unpack8to7(std::span<std::uint8_t> out, std::span<const std::uint8_t> packed);

// CRC-32 register (reflected, poly 0xEDB88320, start 0xFFFFFFFF) without the
// final inversion: the complement of the usual CRC-32.
std::uint32_t SysExCrc32(std::span<const std::uint8_t> data);

// The same register run on over more bytes, for data that arrives in pieces:
// SysExCrc32(a + b) == SysExCrc32Update(SysExCrc32(a), b).
inline constexpr std::uint32_t SYSEX_CRC_START = 0xFFFFFFFFu;
std::uint32_t SysExCrc32Update(std::uint32_t crc, std::span<const std::uint8_t> data);

} // namespace dravo
