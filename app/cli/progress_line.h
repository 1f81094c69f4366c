// The terminal's picture of the window: step counter, progress bar, status line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace dravo::cli {

inline constexpr std::size_t BAR_WIDTH = 30;

// "[#######.......]  50%": `position` within low..high, clamped to the range;
// an empty or inverted range shows 0%.
std::string ProgressBar(std::int32_t low, std::int32_t high, std::int32_t position, std::size_t width = BAR_WIDTH);

// "3/9 [####....]  40% status"; a step not shown yet is left blank.
std::string ProgressLine(std::string_view step, std::string_view bar, std::string_view status);

} // namespace dravo::cli
