// Icons from resources: the icon group (RT_GROUP_ICON) that lists the images
// of one icon, and the images themselves (RT_ICON), which are device-
// independent bitmaps with a doubled height (colour rows, then a 1-bit mask)
// or PNG files. Every field is checked against the end of the data.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace afx {

enum class IconStatus : int {
    Ok = 0,
    Truncated,   // a header, palette or row runs past the end of the data
    BadHeader,   // a field outside what an icon may hold
    Unsupported, // a valid bitmap of a form not handled here (compressed, 16 bits)
    Png,         // a PNG image: the caller decodes it
};

struct IconGroupEntry {
    int width = 0; // pixels (a stored 0 means 256)
    int height = 0;
    std::uint8_t colorCount = 0;
    std::uint16_t planes = 0;
    std::uint16_t bitCount = 0;
    std::uint32_t bytesInRes = 0;
    std::uint16_t id = 0; // the RT_ICON resource holding the image
};

IconStatus ParseIconGroup(std::span<const std::uint8_t> data, std::vector<IconGroupEntry>& entries);

struct IconBitmap {
    int width = 0;
    int height = 0;
    int bitCount = 0;
    std::vector<std::uint32_t> argb; // top row first, 0xAARRGGBB, not premultiplied
};

IconStatus DecodeIconImage(std::span<const std::uint8_t> data, IconBitmap& image);

} // namespace afx
