/*
 * Picks the port a numbered copy of the program opens: each copy looks for three known port names,
 * bare for copy 1 and numbered for the others.
 */
#include "app/core/port_selection.h"

#include <algorithm>

namespace dravo {
namespace {

// The Japanese form of "USB Audio Device" in code page 932.
constexpr std::array<unsigned char, 23> USB_AUDIO_DEVICE_SJIS{
    0x55, 0x53, 0x42, 0x20, 0x83, 0x49, 0x81, 0x5B, 0x83, 0x66, 0x83, 0x42,
    0x83, 0x49, 0x20, 0x83, 0x66, 0x83, 0x6F, 0x83, 0x43, 0x83, 0x58};

std::string_view SjisName()
{
    return {reinterpret_cast<const char*>(USB_AUDIO_DEVICE_SJIS.data()), USB_AUDIO_DEVICE_SJIS.size()};
}

} // namespace

std::string NumberedName(std::string_view name, int number)
{
    std::string text(name);
    text += " (";
    text += std::to_string(number);
    text += ')';
    return text;
}

// Copy 1 gets the bare names; copy 3 gets "Lumora (3)" and the other two with " (3)" appended.
std::array<std::string, 3> PortCandidates(int instance)
{
    const std::array<std::string_view, 3> names{SjisName(), "USB Audio Device", "Lumora"};
    std::array<std::string, 3> candidates;
    for (std::size_t i = 0; i < names.size(); ++i)
        candidates[i] = instance == 1 ? std::string(names[i]) : NumberedName(names[i], instance);
    return candidates;
}

std::int32_t SelectPort(std::span<const std::string> names, int instance)
{
    const std::array<std::string, 3> candidates = PortCandidates(instance);
    std::int32_t selected = -1;
    // No break, so when several listed names match, the last wins; e.g. ["Lumora (2)", "USB Audio
    // Device (2)"] for instance 2 gives 1, and no match leaves -1.
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (std::find(candidates.begin(), candidates.end(), names[i]) != candidates.end())
            selected = static_cast<std::int32_t>(i);
    }
    return selected;
}

} // namespace dravo
