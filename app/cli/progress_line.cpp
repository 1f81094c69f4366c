/*
 * Formats the text progress bar and joins it with the step and status into one line. ProgressBar
 * computes in 64 bits, so position minus low cannot overflow for any 32-bit inputs.
 */
#include "app/cli/progress_line.h"

#include <algorithm>

namespace dravo::cli {

std::string ProgressBar(std::int32_t low, std::int32_t high, std::int32_t position, std::size_t width)
{
    std::int64_t filled = 0;
    std::int64_t percent = 0;
    if (high > low) {
        const std::int64_t span = std::int64_t{high} - low;
        const std::int64_t done = std::clamp<std::int64_t>(std::int64_t{position} - low, 0, span);
        // Example: low 0, high 200, position 50 and width 30 give filled 7 (from 7.5) and percent
        // 25; both round down.
        filled = done * static_cast<std::int64_t>(width) / span;
        percent = done * 100 / span;
    }
    std::string bar = "[";
    bar.append(static_cast<std::size_t>(filled), '#');
    bar.append(width - static_cast<std::size_t>(filled), '.');
    bar += "] ";
    const std::string number = std::to_string(percent);
    // Right-aligns the percent in three columns; percent is at most 100, so the subtraction cannot
    // underflow.
    bar.append(3 - number.size(), ' ');
    bar += number;
    bar += '%';
    return bar;
}

std::string ProgressLine(std::string_view step, std::string_view bar, std::string_view status)
{
    std::string line(step);
    // Wide enough for "9/9" so the bar does not move when the step appears.
    if (line.size() < 3)
        line.append(3 - line.size(), ' ');
    line += ' ';
    line += bar;
    line += ' ';
    line += status;
    return line;
}

} // namespace dravo::cli
