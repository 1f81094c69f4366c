// Device names as the window lists them: at most 31 bytes (MAXPNAMELEN with its
// terminator), never cut inside a UTF-8 character, and a name that is already in the
// list gets " (2)", " (3)", ... in list order.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace dravo::winmm {

inline constexpr std::size_t MAX_DEVICE_NAME = 31;

// The longest prefix of `name` with at most `limit` bytes that ends on a character boundary.
std::string TrimDeviceName(std::string_view name, std::size_t limit = MAX_DEVICE_NAME);

std::vector<std::string> MakeDeviceNames(const std::vector<std::string>& rawNames);

} // namespace dravo::winmm
