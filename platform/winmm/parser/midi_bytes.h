// Facts of the MIDI byte stream shared by the parser and the senders.
#pragma once

#include <cstdint>

namespace dravo::winmm {

inline constexpr std::uint8_t SYSEX_START = 0xF0;
inline constexpr std::uint8_t SYSEX_END = 0xF7;
inline constexpr std::uint8_t FIRST_REALTIME = 0xF8;

constexpr bool IsStatusByte(std::uint8_t byte)
{
    return byte >= 0x80;
}

// Data bytes that follow a status byte; SysEx (F0) has its own framing.
constexpr std::uint8_t DataBytesAfter(std::uint8_t status)
{
    if (status < 0xF0) {
        const int kind = status & 0xF0;
        return (kind == 0xC0 || kind == 0xD0) ? 1 : 2;
    }
    switch (status) {
    case 0xF1: // time code quarter frame
    case 0xF3: // song select
        return 1;
    case 0xF2: // song position
        return 2;
    default: // F4, F5 (undefined), F6 tune request, F7, real-time bytes
        return 0;
    }
}

} // namespace dravo::winmm
