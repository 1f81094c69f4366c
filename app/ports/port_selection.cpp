/*
 * Decides which MIDI port the window pre-selects by comparing each reported name with the unit's
 * candidate names for an instance. PortCandidates builds the three base names, numbered by
 * NumberedName for any instance other than 1. SelectPort adds each base name's Windows and JACK
 * numbered forms and keeps the last matching index.
 */
#include "app/ports/port_selection.h"

#include <algorithm>

namespace dravo {
namespace {

// The Japanese form of "USB Audio Device" in code page 932.
constexpr std::array<unsigned char, 23> USB_AUDIO_DEVICE_SJIS{0x55, 0x53, 0x42, 0x20, 0x83, 0x49, 0x81, 0x5B,
                                                              0x83, 0x66, 0x83, 0x42, 0x83, 0x49, 0x20, 0x83,
                                                              0x66, 0x83, 0x6F, 0x83, 0x43, 0x83, 0x58};

std::string_view SjisName()
{
    // The view takes the array's own size, so the bytes go out exactly as they stand, without
    // relying on a terminating zero.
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

std::string WindowsNumberedName(std::string_view name, int number)
{
    std::string text = std::to_string(number);
    text += "- ";
    text += name;
    return text;
}

std::string JackNumberedName(std::string_view name, int number)
{
    // Instance 2 gives suffix 1 and so "name-01"; instance 12 gives suffix 11 and "name-11", with
    // no leading zero from 10 on.
    const int suffix = number - 1;
    std::string text(name);
    text += '-';
    if (suffix < 10)
        text += '0';
    text += std::to_string(suffix);
    return text;
}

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
    // The other systems' forms of the same numbered names.
    std::array<std::string, 6> otherForms;
    // For instance 1 the six other forms stay empty, and isCandidate never consults them, so an
    // empty port name cannot match them.
    if (instance != 1) {
        const std::array<std::string, 3> plain = PortCandidates(1);
        for (std::size_t i = 0; i < plain.size(); ++i) {
            otherForms[2 * i] = WindowsNumberedName(plain[i], instance);
            otherForms[2 * i + 1] = JackNumberedName(plain[i], instance);
        }
    }
    auto isCandidate = [&](const std::string& name) {
        if (std::find(candidates.begin(), candidates.end(), name) != candidates.end())
            return true;
        return instance != 1 && std::find(otherForms.begin(), otherForms.end(), name) != otherForms.end();
    };
    std::int32_t selected = -1;
    // Every name is scanned without stopping, so a later match replaces an earlier one and the
    // highest matching index wins.
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (isCandidate(names[i]))
            selected = static_cast<std::int32_t>(i);
    }
    return selected;
}

} // namespace dravo
