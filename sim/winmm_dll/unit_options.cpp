/*
 * Turns the option text a process gets into a simulated unit's options. It splits the text into
 * words, lets sim::ParseSimOptions parse them, and turns any result with help or exitAfterFinish
 * set into a failure.
 */
#include "sim/winmm_dll/unit_options.h"

#include <algorithm>
#include <vector>

namespace dravo::simdll {

sim::SimParse ParseUnitOptions(std::string_view text)
{
    std::vector<std::string_view> args;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t start = text.find_first_not_of(" \t", at);
        if (start == std::string_view::npos)
            break;
        const std::size_t end = std::min(text.find_first_of(" \t", start), text.size());
        args.push_back(text.substr(start, end - start));
        at = end;
    }
    sim::SimParse parsed = sim::ParseSimOptions(args);
    // A failed parse goes back with its own message.
    if (!parsed.options)
        return parsed;
    if (parsed.options->help)
        return {std::nullopt, "--help has no meaning here"};
    if (parsed.options->exitAfterFinish)
        return {std::nullopt, "--exit-after-finish has no meaning here"};
    return parsed;
}

} // namespace dravo::simdll
