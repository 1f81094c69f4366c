/*
 * Prepares raw byte text for display and strips menu access-key marks. IsValidUtf8 checks whether
 * the input is already well-formed UTF-8. AnsiToDisplayUtf8 uses that check to pass valid text
 * through unchanged; any other input is re-encoded with each byte becoming the code point of the
 * same value. StripAccessKeyMarks works on its own: it drops single ampersands and turns doubled
 * ones into one.
 */
#include "platform/framework/ansi_text.h"

#include <cstddef>
#include <cstdint>

namespace afx {

bool IsValidUtf8(std::string_view bytes)
{
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<std::uint8_t>(bytes[i]);
        // The length of the sequence the lead byte announces; an ASCII byte skips this bookkeeping
        // and advances by one.
        std::size_t length = 0;
        char32_t code = 0;
        char32_t minimum = 0;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2;
            code = lead & 0x1Fu;
            minimum = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            code = lead & 0x0Fu;
            minimum = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            code = lead & 0x07u;
            minimum = 0x10000;
        } else {
            return false;
        }
        // Compared as a remaining count, which cannot underflow because i is below the size, so a
        // sequence cut off at the end fails before any continuation byte is read.
        if (bytes.size() - i < length)
            return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<std::uint8_t>(bytes[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (next & 0x3Fu);
        }
        // Rejects overlong forms (C0 80 decodes to 0, below the two-byte minimum 0x80), values
        // above 0x10FFFF and the surrogate range, so only shortest encodings of scalar values
        // pass.
        if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

std::string AnsiToDisplayUtf8(std::string_view bytes)
{
    if (IsValidUtf8(bytes))
        return std::string(bytes);
    std::string out;
    // The worst case is every byte at or above 0x80, each of which becomes two output bytes.
    out.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        const auto byte = static_cast<std::uint8_t>(c);
        if (byte < 0x80) {
            out.push_back(c);
        } else {
            // Example: byte 0xE9 becomes 0xC3 0xA9, since 0xE9 >> 6 is 3 and 0xE9 & 0x3F is 0x29.
            out.push_back(static_cast<char>(0xC0 | (byte >> 6)));
            out.push_back(static_cast<char>(0x80 | (byte & 0x3F)));
        }
    }
    return out;
}

std::string StripAccessKeyMarks(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A single '&' emits nothing, including a trailing one; "&&" emits one '&' and skips its
        // partner, so "&File && Edit" becomes "File & Edit".
        if (text[i] != '&') {
            out.push_back(text[i]);
        } else if (i + 1 < text.size() && text[i + 1] == '&') {
            out.push_back('&');
            ++i;
        }
    }
    return out;
}

} // namespace afx
