/*
 * Turns the class-driver setting text into a byte rate and an optional stall point, refusing a
 * malformed text or a zero value.
 */
#include "sim/winmm_dll/class_driver_mode.h"

#include <charconv>

namespace dravo::simdll {
namespace {

std::optional<std::uint32_t> Number(std::string_view text)
{
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Only a text that is wholly one decimal number passes. "12x", "-3", an empty text or a value
    // past 32 bits are refused.
    if (error != std::errc{} || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
}

} // namespace

std::optional<ClassDriverMode> ParseClassDriverMode(std::string_view text)
{
    constexpr std::string_view STALL = ",stall-at=";
    ClassDriverMode mode;
    const std::size_t comma = text.find(',');
    const auto rate = Number(text.substr(0, comma));
    if (!rate || *rate == 0)
        return std::nullopt;
    mode.bytesPerSecond = *rate;
    if (comma == std::string_view::npos)
        return mode;
    // The comma must begin exactly ",stall-at=". For example, "9600,stall-at=3" gives rate 9600
    // and stallAt 3, while "9600,x" is refused.
    if (text.substr(comma, STALL.size()) != STALL)
        return std::nullopt;
    const auto stallAt = Number(text.substr(comma + STALL.size()));
    if (!stallAt || *stallAt == 0)
        return std::nullopt;
    mode.stallAt = *stallAt;
    return mode;
}

} // namespace dravo::simdll
