// UTF-8 as the layers that write text need it: one code point's bytes, and the
// surrogate rules that UTF-16 and JSON's \u escapes share. What a surrogate
// without its other half means is each caller's own rule: the record's JSON
// refuses it, the dialog framework writes U+FFFD.
#pragma once

#include <string>

namespace dravo::text {

inline constexpr char32_t REPLACEMENT_CHARACTER = 0xFFFD;

constexpr bool IsHighSurrogate(char32_t unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}
constexpr bool IsLowSurrogate(char32_t unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}
constexpr bool IsSurrogate(char32_t unit)
{
    return unit >= 0xD800 && unit <= 0xDFFF;
}
// The code point a high surrogate and the low one after it stand for.
constexpr char32_t CombineSurrogates(char32_t high, char32_t low)
{
    return 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
}

// Appends `code` in UTF-8: one byte up to U+007F, two up to U+07FF, three up to
// U+FFFF, four up to U+10FFFF. A surrogate or a value past U+10FFFF is no
// character and goes out as U+FFFD.
void AppendUtf8(std::string& out, char32_t code);

} // namespace dravo::text
