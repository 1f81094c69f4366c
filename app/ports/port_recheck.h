// A device index holds only until devices come or go: the index a user chose
// from an earlier listing is checked against the device lists as they are now
// before the ports are opened, and the device is found again by its name.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace dravo {

// The index that carries `name` in `now`: `listed` when it still does, else
// the one position holding it; -1 when none or several do (the user chooses).
std::int32_t IndexNow(std::int32_t listed, std::string_view name, std::span<const std::string> now);

struct RecheckedPorts {
    std::int32_t out = -1;
    std::int32_t in = -1;
    // An index moved or a device is gone: the window's lists are out of date.
    bool moved = false;
};

// Both choices against the output and input lists as the platform gives
// them now. A choice of -1 (nothing selected) is left as it is.
RecheckedPorts RecheckChoice(std::int32_t out, std::string_view outName, std::int32_t in, std::string_view inName);

} // namespace dravo
