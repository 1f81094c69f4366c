#include "app/cli/port_choice.h"

#include "app/core/port_selection.h"

namespace dravo::cli {

std::int32_t ChoosePort(std::span<const std::string> names, const std::optional<std::string>& name, int instance)
{
    if (!name)
        return SelectPort(names, instance);
    std::int32_t chosen = -1;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == *name)
            chosen = static_cast<std::int32_t>(i);
    }
    return chosen;
}

std::string PrintableName(std::string_view name)
{
    std::string shown(name);
    for (char& c : shown) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F)
            c = '?';
    }
    return shown;
}

} // namespace dravo::cli
