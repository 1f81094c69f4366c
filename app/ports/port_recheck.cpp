/*
 * Maps a port index chosen from an earlier listing onto the device lists as they are now, matching
 * by name, and reports whether either choice changed.
 */
#include "app/ports/port_recheck.h"

#include "app/ports/port_names.h"

#include <algorithm>
#include <vector>

namespace dravo {

std::int32_t IndexNow(std::int32_t listed, std::string_view name, std::span<const std::string> now)
{
    // The old position still holding the same name is kept, even if another device now carries
    // that name too.
    if (listed >= 0 && static_cast<std::size_t>(listed) < now.size() && now[static_cast<std::size_t>(listed)] == name)
        return listed;
    // No match or several matches give -1: two devices both named "Lumora" cannot be told apart by
    // name.
    if (std::count(now.begin(), now.end(), name) != 1)
        return -1;
    return static_cast<std::int32_t>(std::find(now.begin(), now.end(), name) - now.begin());
}

RecheckedPorts RecheckChoice(std::int32_t out, std::string_view outName, std::int32_t in, std::string_view inName)
{
    RecheckedPorts rechecked{out, in, false};
    // A list is read only for a choice that was made, so -1 passes through unchanged and never
    // counts as moved.
    if (out >= 0) {
        const std::vector<std::string> outputs = OutputPortNames();
        rechecked.out = IndexNow(out, outName, outputs);
    }
    if (in >= 0) {
        const std::vector<std::string> inputs = InputPortNames();
        rechecked.in = IndexNow(in, inName, inputs);
    }
    rechecked.moved = rechecked.out != out || rechecked.in != in;
    return rechecked;
}

} // namespace dravo
