#include "platform/winmm/emulation/device_names.h"

#include <algorithm>
#include <set>

namespace dravo::winmm {

std::string TrimDeviceName(std::string_view name, std::size_t limit)
{
    // A NUL would end the name early in szPname; keep what comes before it.
    name = name.substr(0, name.find('\0'));
    if (name.size() <= limit)
        return std::string(name);
    std::size_t cut = limit;
    // Step back over UTF-8 continuation bytes (10xxxxxx) to the start of a character.
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
        --cut;
    return std::string(name.substr(0, cut));
}

std::vector<std::string> MakeDeviceNames(const std::vector<std::string>& rawNames)
{
    std::vector<std::string> trimmed;
    trimmed.reserve(rawNames.size());
    for (const std::string& raw : rawNames)
        trimmed.push_back(TrimDeviceName(raw));

    // A numbered name must not repeat any name of the list, given or made.
    std::set<std::string> taken(trimmed.begin(), trimmed.end());
    std::set<std::string> used;
    std::vector<std::string> names;
    names.reserve(trimmed.size());
    for (const std::string& name : trimmed) {
        if (used.insert(name).second) {
            names.push_back(name);
            continue;
        }
        for (unsigned number = 2;; ++number) {
            const std::string suffix = " (" + std::to_string(number) + ")";
            const std::string candidate = TrimDeviceName(name, MAX_DEVICE_NAME - suffix.size()) + suffix;
            if (!taken.contains(candidate) && !used.contains(candidate)) {
                used.insert(candidate);
                taken.insert(candidate);
                names.push_back(candidate);
                break;
            }
        }
    }
    return names;
}

} // namespace dravo::winmm
