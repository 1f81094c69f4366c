// Dialog units to pixels, computed the way Windows does for a dialog with its
// own font: the horizontal base unit is the average width of the 52 letters
// A-Z a-z, as (extent / 26 + 1) / 2; the vertical one is the font's height
// (ascent + descent). A horizontal unit is base/4 pixels, a vertical one base/8.
#pragma once

#include <cstdint>

namespace afx {

struct DialogBaseUnits {
    int x = 0;
    int y = 0;
};

// `alphabetExtent`: the width in pixels of "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz".
constexpr DialogBaseUnits BaseUnitsFromFont(int alphabetExtent, int fontHeight)
{
    return DialogBaseUnits{(alphabetExtent / 26 + 1) / 2, fontHeight};
}

// number * numerator / denominator, rounded half away from zero (as Win32 MulDiv).
constexpr int ScaleRounded(int number, int numerator, int denominator)
{
    if (denominator == 0)
        return -1;
    const std::int64_t product = static_cast<std::int64_t>(number) * numerator;
    const std::int64_t half = (denominator < 0 ? -denominator : denominator) / 2;
    const bool negative = (product < 0) != (denominator < 0);
    const std::int64_t magnitude = ((product < 0 ? -product : product) + half) /
                                   (denominator < 0 ? -denominator : denominator);
    return static_cast<int>(negative ? -magnitude : magnitude);
}

constexpr int DialogUnitsToPixelsX(int units, DialogBaseUnits base)
{
    return ScaleRounded(units, base.x, 4);
}
constexpr int DialogUnitsToPixelsY(int units, DialogBaseUnits base)
{
    return ScaleRounded(units, base.y, 8);
}

// A control's frame in pixels; position and size are each converted on their own.
struct PixelRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

constexpr PixelRect DialogRectToPixels(int x, int y, int cx, int cy, DialogBaseUnits base)
{
    return PixelRect{DialogUnitsToPixelsX(x, base), DialogUnitsToPixelsY(y, base), DialogUnitsToPixelsX(cx, base),
                     DialogUnitsToPixelsY(cy, base)};
}

} // namespace afx
