/*
 * Parses an icon group's bytes. The 6-byte directory header must have 0 as its first word and the
 * icon type 1 as its second, and its third word is the entry count. That many 14-byte entries
 * follow, each copied field by field into an IconGroupEntry. The whole entry array is checked
 * against the data size before any entry is read, so the loop needs no further bounds checks.
 */
#include "platform/resources/icon_group.h"

namespace dravo::resources {

namespace {

constexpr std::size_t DIR_BYTES = 6;
constexpr std::size_t ENTRY_BYTES = 14;
constexpr std::uint16_t ICON_RESOURCE_TYPE = 1;

std::uint16_t Word(std::span<const std::uint8_t> bytes, std::size_t at)
{
    return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

std::uint16_t Pixels(std::uint8_t stored)
{
    // A byte cannot hold 256, so a stored 0 stands for it; a stored 32 stays 32.
    return stored == 0 ? 256 : stored;
}

} // namespace

std::optional<std::vector<IconGroupEntry>> ParseIconGroup(std::span<const std::uint8_t> data)
{
    if (data.size() < DIR_BYTES || Word(data, 0) != 0 || Word(data, 2) != ICON_RESOURCE_TYPE) {
        return std::nullopt;
    }
    const std::size_t count = Word(data, 4);
    // The first check guarantees at least 6 bytes, so the subtraction cannot wrap. For example, 34
    // bytes leave 28, which is room for 2 entries, so a count of 3 is rejected.
    if ((data.size() - DIR_BYTES) / ENTRY_BYTES < count) {
        return std::nullopt;
    }
    std::vector<IconGroupEntry> entries;
    entries.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = DIR_BYTES + i * ENTRY_BYTES;
        IconGroupEntry entry;
        entry.width = Pixels(data[at]);
        entry.height = Pixels(data[at + 1]);
        entry.colorCount = data[at + 2];
        entry.planes = Word(data, at + 4);
        entry.bitCount = Word(data, at + 6);
        // The byte size is a 32-bit little-endian value read as two words, low word first.
        entry.bytesInRes = static_cast<std::uint32_t>(Word(data, at + 8)) |
                           (static_cast<std::uint32_t>(Word(data, at + 10)) << 16);
        entry.iconId = Word(data, at + 12);
        entries.push_back(entry);
    }
    return entries;
}

} // namespace dravo::resources
