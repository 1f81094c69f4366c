// Texts of the window system are byte strings in the ANSI code page. Linux
// widgets want Unicode: a byte string that is valid UTF-8 is shown as such,
// any other (say Shift-JIS) is shown byte by byte as Latin-1. The bytes
// themselves are kept by whoever needs them back exactly.
#pragma once

#include <string>
#include <string_view>

namespace afx {

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool IsValidUtf8(std::string_view bytes);

// The UTF-8 text to show for `bytes`.
std::string AnsiToDisplayUtf8(std::string_view bytes);

// A static control's text as shown: a single '&' marks the next character as
// the access key and is not drawn, "&&" draws one '&'.
std::string StripAccessKeyMarks(std::string_view text);

} // namespace afx
