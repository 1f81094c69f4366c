/*
 * Finds a string-table string by id. FindString maps the id to its block (id / 16 + 1) and slot
 * (id % 16), looks the block up as an RT_STRING entry, and passes the block's data to
 * StringInBlock. StringInBlock walks the counted strings up to that slot. For example, id 35 is
 * slot 3 of block 3.
 */
#include "platform/resources/string_table.h"

namespace dravo::resources {

namespace {

constexpr std::uint32_t STRINGS_PER_BLOCK = 16;
// Block names are 16-bit ids, so string ids end at 0xFFFF.
constexpr std::uint32_t LAST_STRING_ID = 0xFFFF;

} // namespace

std::optional<std::span<const std::uint8_t>> StringInBlock(std::span<const std::uint8_t> block, std::uint32_t index)
{
    if (index >= STRINGS_PER_BLOCK) {
        return std::nullopt;
    }
    std::size_t at = 0;
    for (std::uint32_t i = 0;; ++i) {
        // Each string is a 16-bit unit count followed by that many units. Running out of data
        // before the slot, or a count larger than what remains, gives nothing.
        if (block.size() - at < 2) {
            return std::nullopt;
        }
        const std::size_t units = static_cast<std::size_t>(block[at] | (block[at + 1] << 8));
        at += 2;
        if (units > (block.size() - at) / 2) {
            return std::nullopt;
        }
        if (i == index) {
            // A zero count marks an empty slot, which is reported as no string, not as an empty
            // span.
            if (units == 0) {
                return std::nullopt;
            }
            return block.subspan(at, 2 * units);
        }
        at += 2 * units;
    }
}

std::optional<std::span<const std::uint8_t>> FindString(const ResFile& file, std::uint32_t id,
                                                        std::optional<std::uint16_t> language)
{
    if (id > LAST_STRING_ID) {
        return std::nullopt;
    }
    const auto blockName = static_cast<std::uint16_t>(id / STRINGS_PER_BLOCK + 1);
    const std::optional<ResEntry> block = file.Find(ResKey::Id(RT_STRING_TYPE), ResKey::Id(blockName), language);
    if (!block) {
        return std::nullopt;
    }
    return StringInBlock(block->data, id % STRINGS_PER_BLOCK);
}

} // namespace dravo::resources
