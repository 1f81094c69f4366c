// Messages for the record's tests, built with the protocol's own builders.
#pragma once

#include "protocol/messages.h"
#include "protocol/sysex_codec.h"

#include <cstdint>
#include <vector>

namespace dravo::record::test {

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::uint8_t MODEL = 0x64;

template <typename Build>
Bytes Built(Build build)
{
    SendBuffer buffer{};
    const std::uint32_t length = build(std::span<std::uint8_t>(buffer));
    return Bytes(buffer.begin(), buffer.begin() + length);
}

// Raw bytes of every value, so the packing sets high bits.
inline Bytes Pattern(std::size_t length)
{
    Bytes data(length);
    for (std::size_t i = 0; i < length; ++i)
        data[i] = static_cast<std::uint8_t>(i * 37 + 11);
    return data;
}

inline Bytes WriteOf(std::uint32_t address, const Bytes& data)
{
    return Built([&](std::span<std::uint8_t> out) { return BuildWrite(out, MODEL, address, data); });
}

// F0 52 00 mm 60 04 30 00 00 l0 l1 (packed data) c0..c4 F7, as a unit answers a read.
inline Bytes ReadDataReply(const Bytes& data)
{
    Bytes message{0xF0,
                  0x52,
                  0x00,
                  MODEL,
                  0x60,
                  0x04,
                  0x30,
                  0x00,
                  0x00,
                  static_cast<std::uint8_t>(data.size() & 0x7F),
                  static_cast<std::uint8_t>(data.size() >> 7)};
    Bytes packed(PackedLength(static_cast<std::uint32_t>(data.size())));
    Pack7in8(packed, data);
    message.insert(message.end(), packed.begin(), packed.end());
    std::uint8_t crc[5];
    Encode7x5(SysExCrc32(data), crc);
    message.insert(message.end(), crc, crc + 5);
    message.push_back(0xF7);
    return message;
}

} // namespace dravo::record::test
