// Reader of an icon group (RT_GROUP_ICON data): the images the group offers,
// each with its size, colour depth and the id of its RT_ICON resource.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace dravo::resources {

inline constexpr std::uint16_t RT_ICON_TYPE = 3;
inline constexpr std::uint16_t RT_GROUP_ICON_TYPE = 14;

struct IconGroupEntry {
    std::uint16_t width = 0;  // pixels; a stored 0 means 256
    std::uint16_t height = 0;
    std::uint8_t colorCount = 0;
    std::uint16_t planes = 0;
    std::uint16_t bitCount = 0;
    std::uint32_t bytesInRes = 0;
    std::uint16_t iconId = 0; // name of the RT_ICON resource
};

// The group's entries, or nothing when the data is not a whole icon group.
std::optional<std::vector<IconGroupEntry>> ParseIconGroup(std::span<const std::uint8_t> data);

} // namespace dravo::resources
