// Strings of a .res string table: blocks of 16 counted UTF-16 strings, block
// n (resource name n) holding the ids 16 * (n - 1) to 16 * (n - 1) + 15.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "platform/resources/res_file.h"

namespace dravo::resources {

inline constexpr std::uint16_t RT_STRING_TYPE = 6;

// The UTF-16LE code units of string `id` (two bytes each, no terminator), read
// in place. Nothing when the block is missing, the slot is empty or the block
// is malformed.
std::optional<std::span<const std::uint8_t>> FindString(const ResFile& file, std::uint32_t id,
                                                        std::optional<std::uint16_t> language = std::nullopt);

// The string at `index` (0..15) of one block's data, with the same rules.
std::optional<std::span<const std::uint8_t>> StringInBlock(std::span<const std::uint8_t> block, std::uint32_t index);

} // namespace dravo::resources
