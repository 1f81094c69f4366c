/*
 * Reads icon resources: the group that lists one icon's images, and each image, decoded to
 * top-down ARGB. ParseIconGroup yields entries whose id names the image resource that
 * DecodeIconImage takes. DecodeIconImage reports PNG data to the caller undecoded. Otherwise it
 * reads a 40-byte info header, an optional palette, bottom-up colour rows and then the 1-bit mask
 * rows, checking the whole extent against the data size before reading any pixel. The mask sets
 * transparency except where a 32-bit image carries its own alpha.
 */
#include "platform/framework/icon_image.h"

#include <algorithm>
#include <cstddef>
#include <iterator>

namespace afx {
namespace {

constexpr std::size_t kGroupHeaderSize = 6;
constexpr std::size_t kGroupEntrySize = 14;
constexpr std::uint32_t kInfoHeaderSize = 40;
constexpr std::int32_t kMaxIconSide = 256;

// Neither helper checks bounds; every caller checks the data size first.
std::uint16_t Word(std::span<const std::uint8_t> data, std::size_t at)
{
    return static_cast<std::uint16_t>(data[at] | (data[at + 1] << 8));
}

std::uint32_t Dword(std::span<const std::uint8_t> data, std::size_t at)
{
    return static_cast<std::uint32_t>(Word(data, at)) | (static_cast<std::uint32_t>(Word(data, at + 2)) << 16);
}

// Rows are padded to four bytes: width 20 at 4 bits is 80 bits, so (80 + 31) / 32 = 3 words, 12
// bytes; the 1-bit mask for width 20 takes 4 bytes.
std::size_t RowStride(std::int32_t width, std::uint32_t bitCount)
{
    return ((static_cast<std::size_t>(width) * bitCount + 31) / 32) * 4;
}

bool MaskBit(std::span<const std::uint8_t> row, std::int32_t x)
{
    // The leftmost pixel is the high bit: x = 9 reads byte 1, shifted right by 6.
    return (row[static_cast<std::size_t>(x) / 8] >> (7 - x % 8)) & 1;
}

} // namespace

IconStatus ParseIconGroup(std::span<const std::uint8_t> data, std::vector<IconGroupEntry>& entries)
{
    entries.clear();
    if (data.size() < kGroupHeaderSize)
        return IconStatus::Truncated;
    // The first word is reserved and must be 0; the second is the resource type and must be 1.
    if (Word(data, 0) != 0 || Word(data, 2) != 1)
        return IconStatus::BadHeader;
    const std::size_t count = Word(data, 4);
    // The count is at most 65535, so count * 14 cannot overflow; all entries are checked to fit
    // before any is read.
    if (data.size() - kGroupHeaderSize < count * kGroupEntrySize)
        return IconStatus::Truncated;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = kGroupHeaderSize + i * kGroupEntrySize;
        IconGroupEntry entry;
        // A stored 0 means 256 pixels; byte 3 is skipped.
        entry.width = data[at] == 0 ? 256 : data[at];
        entry.height = data[at + 1] == 0 ? 256 : data[at + 1];
        entry.colorCount = data[at + 2];
        entry.planes = Word(data, at + 4);
        entry.bitCount = Word(data, at + 6);
        entry.bytesInRes = Dword(data, at + 8);
        entry.id = Word(data, at + 12);
        entries.push_back(entry);
    }
    return IconStatus::Ok;
}

IconStatus DecodeIconImage(std::span<const std::uint8_t> data, IconBitmap& image)
{
    image = IconBitmap{};
    static constexpr std::uint8_t kPngSignature[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    // PNG data is detected by its eight-byte signature and handed back undecoded.
    if (data.size() >= sizeof kPngSignature &&
        std::equal(std::begin(kPngSignature), std::end(kPngSignature), data.begin()))
        return IconStatus::Png;
    if (data.size() < kInfoHeaderSize)
        return IconStatus::Truncated;

    const std::uint32_t headerSize = Dword(data, 0);
    const auto width = static_cast<std::int32_t>(Dword(data, 4));
    const auto doubledHeight = static_cast<std::int32_t>(Dword(data, 8));
    const std::uint16_t planes = Word(data, 12);
    const std::uint16_t bitCount = Word(data, 14);
    const std::uint32_t compression = Dword(data, 16);
    const std::uint32_t colorsUsed = Dword(data, 32);

    // The later header versions only add fields after these.
    if (headerSize < kInfoHeaderSize || planes != 1)
        return IconStatus::BadHeader;
    if (headerSize > data.size())
        return IconStatus::Truncated;
    // Bottom-up only: the height counts the colour rows and the mask rows.
    if (width <= 0 || width > kMaxIconSide || doubledHeight <= 0 || doubledHeight % 2 != 0 ||
        doubledHeight / 2 > kMaxIconSide)
        return IconStatus::BadHeader;
    if (bitCount != 1 && bitCount != 4 && bitCount != 8 && bitCount != 24 && bitCount != 32)
        return bitCount == 16 ? IconStatus::Unsupported : IconStatus::BadHeader;
    if (compression != 0)
        return IconStatus::Unsupported;

    const std::int32_t height = doubledHeight / 2;
    std::size_t paletteCount = 0;
    if (bitCount <= 8) {
        const std::size_t full = std::size_t{1} << bitCount;
        // A colorsUsed of 0 means the full 1 << bitCount entries; 8 bits with colorsUsed 300 is
        // rejected. Deeper images use no palette whatever colorsUsed says.
        paletteCount = colorsUsed == 0 ? full : colorsUsed;
        if (paletteCount > full)
            return IconStatus::BadHeader;
    }
    const std::size_t paletteAt = headerSize;
    const std::size_t colorAt = paletteAt + paletteCount * 4;
    const std::size_t colorStride = RowStride(width, bitCount);
    const std::size_t maskAt = colorAt + colorStride * static_cast<std::size_t>(height);
    const std::size_t maskStride = RowStride(width, 1);
    // All terms are bounded by the checks above, so no sum overflows. Example: 32x32 at 8 bits
    // with a 40-byte header and 256 colours gives colours at 1064, mask at 2088 and an end of
    // 2216.
    const std::size_t end = maskAt + maskStride * static_cast<std::size_t>(height);
    if (end > data.size())
        return IconStatus::Truncated;

    const auto palette = data.subspan(paletteAt, paletteCount * 4);
    auto paletteColor = [&](std::size_t index) -> std::uint32_t {
        // An index past a short palette draws black rather than reading on.
        if (index >= paletteCount)
            return 0;
        const std::size_t at = index * 4;
        // Palette entries are blue, green, red, reserved; alpha is set by the pixel loop.
        return (static_cast<std::uint32_t>(palette[at + 2]) << 16) |
               (static_cast<std::uint32_t>(palette[at + 1]) << 8) | palette[at];
    };

    image.width = width;
    image.height = height;
    image.bitCount = bitCount;
    image.argb.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
    bool anyAlpha = false;
    for (std::int32_t row = 0; row < height; ++row) {
        // Stored bottom row first.
        const std::size_t stored = static_cast<std::size_t>(height - 1 - row);
        const auto colors = data.subspan(colorAt + stored * colorStride, colorStride);
        const auto mask = data.subspan(maskAt + stored * maskStride, maskStride);
        for (std::int32_t x = 0; x < width; ++x) {
            std::uint32_t rgb = 0;
            std::uint32_t alpha = 0xFF;
            const auto ux = static_cast<std::size_t>(x);
            switch (bitCount) {
            case 1:
                rgb = paletteColor((colors[ux / 8] >> (7 - ux % 8)) & 1u);
                break;
            case 4:
                // Even x takes the high nibble, odd x the low one.
                rgb = paletteColor((colors[ux / 2] >> (ux % 2 == 0 ? 4 : 0)) & 0x0Fu);
                break;
            case 8:
                rgb = paletteColor(colors[ux]);
                break;
            case 24:
                rgb = (static_cast<std::uint32_t>(colors[ux * 3 + 2]) << 16) |
                      (static_cast<std::uint32_t>(colors[ux * 3 + 1]) << 8) | colors[ux * 3];
                break;
            default: // 32
                rgb = (static_cast<std::uint32_t>(colors[ux * 4 + 2]) << 16) |
                      (static_cast<std::uint32_t>(colors[ux * 4 + 1]) << 8) | colors[ux * 4];
                // Alpha comes from each pixel's fourth byte, and the mask is not applied here.
                alpha = colors[ux * 4 + 3];
                anyAlpha = anyAlpha || alpha != 0;
                break;
            }
            // For palette and 24-bit images a set mask bit makes the pixel fully transparent and a
            // clear one opaque.
            if (bitCount != 32 && MaskBit(mask, x))
                alpha = 0;
            image.argb[static_cast<std::size_t>(row) * static_cast<std::size_t>(width) + ux] = (alpha << 24) | rgb;
        }
    }
    // A 32-bit image without any alpha relies on its mask, as older icons do.
    if (bitCount == 32 && !anyAlpha) {
        // Every 32-bit alpha was 0, so opacity is taken from the mask instead.
        for (std::int32_t row = 0; row < height; ++row) {
            const std::size_t stored = static_cast<std::size_t>(height - 1 - row);
            const auto mask = data.subspan(maskAt + stored * maskStride, maskStride);
            for (std::int32_t x = 0; x < width; ++x) {
                auto& pixel = image.argb[static_cast<std::size_t>(row) * static_cast<std::size_t>(width) +
                                         static_cast<std::size_t>(x)];
                // Keeps the colour and replaces only the alpha.
                pixel = (MaskBit(mask, x) ? 0u : 0xFF000000u) | (pixel & 0x00FFFFFFu);
            }
        }
    }
    return IconStatus::Ok;
}

} // namespace afx
