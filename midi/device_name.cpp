/*
 * Copies a platform device name into a caller's buffer. It reads at most one character less than
 * the field holds and stops at a terminator, then cuts to fit and always terminates.
 */
#include "midi/device_name.h"

#include <algorithm>
#include <cstring>

namespace dravo {

static_assert(sizeof(UNAVAILABLE_DEVICE_NAME) <= 32, "a device name has at most 31 characters");

void CopyDeviceName(const char* platformName, std::size_t fieldSize, std::span<char> name)
{
    if (name.empty())
        return;
    const char* source = platformName != nullptr ? platformName : UNAVAILABLE_DEVICE_NAME;
    const std::size_t field = platformName != nullptr ? fieldSize : sizeof(UNAVAILABLE_DEVICE_NAME);
    // The field keeps its last character for the terminator.
    const std::size_t longest = field > 0 ? field - 1 : 0;
    // With a field of 32 and no terminator, 31 characters are read. A 10-character name then takes
    // 9 of them, with '\0' at index 9.
    const auto found = static_cast<std::size_t>(std::find(source, source + longest, '\0') - source);
    const std::size_t length = std::min(found, name.size() - 1);
    std::memcpy(name.data(), source, length);
    name[length] = '\0';
}

} // namespace dravo
