/*
 * Picks a port index from a list of names, either by a name the user gave or by the instance
 * pre-selection, and phrases why none was picked. FindNamedPort tries an exact match first and
 * only then a case-folded substring search. ChoosePort and PortChoiceRefusal both call it, so the
 * refusal text describes the same search that failed. PrintableName turns control bytes into '?'
 * before a name is shown on the terminal.
 */
#include "app/cli/port_choice.h"

#include "app/ports/port_selection.h"

#include <algorithm>

namespace dravo::cli {
namespace {

// ASCII letters only: names are bytes in whatever code page the device uses.
char Folded(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Substring test with both sides folded, so "lumora" is found in "Lumora (2)".
bool HoldsPart(std::string_view name, std::string_view part)
{
    const auto found = std::search(name.begin(), name.end(), part.begin(), part.end(),
                                   [](char a, char b) { return Folded(a) == Folded(b); });
    return found != name.end();
}

std::string Quoted(std::string_view name)
{
    std::string text(1, '"');
    text += PrintableName(name);
    text += '"';
    return text;
}

} // namespace

NamedPort FindNamedPort(std::span<const std::string> names, std::string_view name)
{
    NamedPort found;
    if (name.empty())
        return found;
    for (std::size_t i = 0; i < names.size(); ++i) {
        // There is no break, so when two names are equal the last index wins.
        if (names[i] == name)
            found.index = static_cast<std::int32_t>(i);
    }
    if (found.index >= 0)
        return found;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (HoldsPart(names[i], name))
            found.candidates.push_back(static_cast<std::int32_t>(i));
    }
    // A single partial match becomes the choice and the list is emptied, so a non-empty candidates
    // list always means two or more matches.
    if (found.candidates.size() == 1) {
        found.index = found.candidates.front();
        found.candidates.clear();
    }
    return found;
}

std::int32_t ChoosePort(std::span<const std::string> names, const std::optional<std::string>& name, int instance)
{
    if (!name)
        return SelectPort(names, instance);
    return FindNamedPort(names, *name).index;
}

std::string PortChoiceRefusal(std::string_view direction, std::span<const std::string> names,
                              const std::optional<std::string>& name, int instance)
{
    const std::string where(direction);
    if (!name) {
        return "No " + where + " port of the unit was found for instance " + std::to_string(instance) +
               " (see --list, or name one).";
    }
    const NamedPort found = FindNamedPort(names, *name);
    // This is reached only after ChoosePort gave -1, so empty candidates means that no name held
    // the part.
    if (found.candidates.empty())
        return "No " + where + " port is named " + Quoted(*name) + " or has it in its name (see --list).";
    std::string text = "More than one " + where + " port has " + Quoted(*name) + " in its name:";
    for (std::size_t i = 0; i < found.candidates.size(); ++i)
        text += (i == 0 ? " " : ", ") + Quoted(names[static_cast<std::size_t>(found.candidates[i])]);
    return text + "; give the whole name or more of it.";
}

std::string PrintableName(std::string_view name)
{
    std::string shown(name);
    for (char& c : shown) {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes 0x00 to 0x1F and DEL become '?'; bytes 0x80 and up pass, so UTF-8 names stay
        // intact.
        if (byte < 0x20 || byte == 0x7F)
            c = '?';
    }
    return shown;
}

} // namespace dravo::cli
