/*
 * Holds the refusal wording every option table shares, lays out one table row as help text, and
 * reads a bounded whole number from an option's value. OptionHelp builds the label, pads or breaks
 * to the help column, then wraps the help word by word.
 */
#include "cmdline/option_table.h"

#include <algorithm>
#include <charconv>

namespace dravo::cmdline {

std::string UnknownArgument(std::string_view arg)
{
    return "unknown argument: " + std::string(arg);
}

std::string NeedsAValue(std::string_view spelling)
{
    return std::string(spelling) + " needs a value";
}

std::string GivenTwice(std::string_view spelling)
{
    return std::string(spelling) + " given twice";
}

std::string OptionHelp(std::string_view name, std::string_view alias, std::string_view value, std::string_view help,
                       const HelpLayout& layout)
{
    std::string label;
    if (!alias.empty())
        label.append(alias).append(", ");
    label.append(name);
    if (!value.empty())
        label.append(" ").append(value);

    // With the default labelWidth of 16 the help starts at column 19: the 10-character label "-h,
    // --help" makes "  -h, --help" of 12 characters, padded with 7 spaces.
    const std::size_t indent = 2 + layout.labelWidth + 1;
    std::string text = "  " + label;
    if (label.size() > layout.labelWidth) {
        text += '\n';
        text.append(indent, ' ');
    } else {
        text.append(indent - text.size(), ' ');
    }
    std::size_t column = indent;
    bool lineEmpty = true; // nothing of the help on the current line yet
    std::size_t at = 0;
    while (at < help.size()) {
        // Splits on single spaces, so two spaces in a row give an empty word, which is skipped.
        const std::size_t end = std::min(help.find(' ', at), help.size());
        const std::string_view word = help.substr(at, end - at);
        at = end + 1;
        if (word.empty())
            continue;
        // A word moves down only when something already stands on the line, so a word longer than
        // the width still goes out, alone on its line.
        if (!lineEmpty && column + 1 + word.size() > layout.lineWidth) {
            text += '\n';
            text.append(indent, ' ');
            column = indent;
            lineEmpty = true;
        }
        if (!lineEmpty) {
            text += ' ';
            ++column;
        }
        text.append(word);
        column += word.size();
        lineEmpty = false;
    }
    while (!text.empty() && text.back() == ' ')
        text.pop_back(); // a row without help text
    text += '\n';
    return text;
}

std::optional<std::uint32_t> ParseNumber(std::string_view text, std::uint32_t low, std::uint32_t high, Base base)
{
    int radix = 10;
    // Needs more than two characters, so "0x" alone stays decimal and is refused at the x.
    if (base == Base::DecimalOrHex && text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        radix = 16;
        text.remove_prefix(2);
    }
    std::uint32_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value, radix);
    if (text.empty() || error != std::errc() || stop != end || value < low || value > high)
        return std::nullopt;
    return value;
}

} // namespace dravo::cmdline
