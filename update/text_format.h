// Fills %d and %X in a window text without printf: the pattern comes from the
// string table, so it is never handed to a formatting function as a format.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace dravo {

// Writes `pattern` into `out` with each %d replaced by the next argument in
// decimal, each %X by it in upper-case hexadecimal (as unsigned 32-bit) and %%
// by %. Other % sequences and conversions without an argument stay as written.
// The result is cut to fit and always terminated; returns its length.
std::size_t FormatText(std::span<char> out, std::string_view pattern, std::span<const std::int64_t> args);

} // namespace dravo
