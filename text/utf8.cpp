/*
 * Encodes one code point as UTF-8 by choosing the byte count from its range, putting the top bits
 * behind a length prefix and each lower six bits behind 0x80.
 */
#include "text/utf8.h"

namespace dravo::text {

void AppendUtf8(std::string& out, char32_t code)
{
    // Surrogates and values past U+10FFFF become U+FFFD, so no branch below sees more than 21
    // bits.
    if (IsSurrogate(code) || code > 0x10FFFF)
        code = REPLACEMENT_CHARACTER;
    if (code < 0x80) {
        out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        // For example, U+00E9 gives 0xC0|3 = 0xC3, then 0x80|0x29 = 0xA9.
        out.push_back(static_cast<char>(0xC0 | (code >> 6)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (code >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (code >> 18)));
        out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

} // namespace dravo::text
