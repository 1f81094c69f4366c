// Building the updater's messages for the unit and collecting its answers.
#pragma once

#include "protocol/messages.h"
#include "sim/sim_unit.h"

#include <cstdint>
#include <span>
#include <vector>

namespace dravo::sim::test {

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::uint8_t MODEL = 0x64;

inline Bytes Trim(const SendBuffer& buffer, std::uint32_t length)
{
    return Bytes(buffer.begin(), buffer.begin() + length);
}

inline Bytes WriteMessage(std::uint32_t address, std::span<const std::uint8_t> data, std::uint8_t model = MODEL)
{
    SendBuffer buffer{};
    return Trim(buffer, BuildWrite(buffer, model, address, data));
}

inline Bytes EraseMessage(std::uint32_t address, std::uint32_t size, std::uint8_t model = MODEL)
{
    SendBuffer buffer{};
    return Trim(buffer, BuildErase(buffer, model, address, size));
}

inline Bytes ReadMessage(std::uint32_t address, std::uint32_t count, std::uint8_t model = MODEL)
{
    SendBuffer buffer{};
    return Trim(buffer, BuildReadRequest(buffer, model, address, count));
}

inline Bytes StatusReply(std::uint8_t status, std::uint8_t model = MODEL)
{
    return {0xF0, 0x52, 0x00, model, 0x00, status, 0xF7};
}

// Everything the unit has to send up to `nowMs`, oldest first.
inline std::vector<Bytes> Drain(CSimUnit& unit, std::uint64_t nowMs)
{
    std::vector<Bytes> out;
    Bytes message;
    while (unit.PopDue(nowMs, message))
        out.push_back(message);
    return out;
}

// Sends one message at time 0 and returns what the unit answers.
inline std::vector<Bytes> Exchange(CSimUnit& unit, std::span<const std::uint8_t> message)
{
    unit.Receive(message, 0);
    return Drain(unit, UINT64_MAX);
}

} // namespace dravo::sim::test
