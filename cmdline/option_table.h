// Command lines read by a table: each row names an option, the value it takes,
// its help text and what it sets, so the reading and the --help text come
// from one place and a new option is one row.
//
// An option is matched by its whole spelling only: "--name=value" and
// clustered short options are unknown arguments. A value is the next argument
// as it is, even one that starts with "--".
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>

namespace dravo::cmdline {

enum class Repeat : std::uint8_t {
    Refused, // a second use is refused: "--x given twice"
    Allowed, // every use is taken (a fault given several times, --help)
};

template <class Options>
struct Option {
    std::string_view name{};  // "--in"
    std::string_view alias{}; // another spelling ("-h"); empty when none
    std::string_view value{}; // what the value is called in the help ("NAME"); empty: the option takes none
    std::string_view help{};  // one paragraph, wrapped when the help is printed
    Repeat repeat = Repeat::Refused;
    // Sets the option's part of `options` from `value` (empty for an option
    // that takes none); `spelling` is the option as it was given. Returns why
    // the value is refused; empty when it is taken.
    std::string (*set)(Options& options, std::string_view spelling, std::string_view value) = nullptr;
};

// A repeated option can be refused before its value is looked for, or after:
// so "--x A --x" says "given twice" or "needs a value".
enum class RepeatCheck : std::uint8_t { BeforeValue, AfterValue };

// An argument no row names is refused, or left for someone else to read (the
// window's framework takes options of its own from the same command line).
enum class Unknown : std::uint8_t { Refused, LeftAlone };

struct OptionsRead {
    std::string error;                // why the command line is refused; empty when it is not
    std::set<std::string_view> given; // the rows' names of the options given
};

// The words of the refusals every table shares.
std::string UnknownArgument(std::string_view arg);
std::string NeedsAValue(std::string_view spelling);
std::string GivenTwice(std::string_view spelling);

// `args` (without the program's name) into `options`, row by row; stops at
// the first refusal.
template <class Options>
OptionsRead ReadOptions(std::span<const Option<Options>> table, std::span<const std::string_view> args,
                        Options& options, RepeatCheck repeatCheck = RepeatCheck::AfterValue,
                        Unknown unknown = Unknown::Refused)
{
    OptionsRead read;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        const Option<Options>* row = nullptr;
        for (const Option<Options>& candidate : table) {
            if (arg == candidate.name || (!candidate.alias.empty() && arg == candidate.alias)) {
                row = &candidate;
                break;
            }
        }
        if (row == nullptr && unknown == Unknown::LeftAlone)
            continue;
        if (row == nullptr) {
            read.error = UnknownArgument(arg);
            return read;
        }
        const bool refusedAgain = row->repeat == Repeat::Refused && read.given.contains(row->name);
        if (refusedAgain && repeatCheck == RepeatCheck::BeforeValue) {
            read.error = GivenTwice(arg);
            return read;
        }
        std::string_view value;
        if (!row->value.empty()) {
            if (i + 1 >= args.size()) {
                read.error = NeedsAValue(arg);
                return read;
            }
            value = args[++i];
        }
        if (refusedAgain) {
            read.error = GivenTwice(arg);
            return read;
        }
        read.given.insert(row->name);
        if (std::string refusal = row->set(options, arg, value); !refusal.empty()) {
            read.error = std::move(refusal);
            return read;
        }
    }
    return read;
}

struct HelpLayout {
    std::size_t labelWidth = 16; // the texts start after two spaces, this many columns and one space
    std::size_t lineWidth = 79;  // no line is longer, but for a single word that is
};

// One row's lines of the help: "  -h, --help  text ..." with the text wrapped
// under itself; a label too wide for its column stands on a line of its own.
std::string OptionHelp(std::string_view name, std::string_view alias, std::string_view value, std::string_view help,
                       const HelpLayout& layout);

// Every row's lines, in the table's order.
template <class Options>
std::string OptionsHelp(std::span<const Option<Options>> table, const HelpLayout& layout)
{
    std::string text;
    for (const Option<Options>& row : table)
        text += OptionHelp(row.name, row.alias, row.value, row.help, layout);
    return text;
}

enum class Base : std::uint8_t { Decimal, DecimalOrHex };

// `text` as a whole number from `low` to `high`: decimal digits only (no
// sign, no spaces), or with DecimalOrHex also "0x" and hex digits. None for
// anything else, and for a number out of range however long it is.
std::optional<std::uint32_t> ParseNumber(std::string_view text, std::uint32_t low, std::uint32_t high,
                                         Base base = Base::Decimal);

// The class a pointer to a data member points into, for the setters below.
template <class T>
struct MemberPointer;
template <class Class, class Type>
struct MemberPointer<Type Class::*> {
    using Owner = Class;
};
template <auto Member>
using OwnerOf = typename MemberPointer<decltype(Member)>::Owner;

// The setter of an option that turns a flag on.
template <auto Member>
std::string SetTrue(OwnerOf<Member>& options, std::string_view, std::string_view)
{
    options.*Member = true;
    return {};
}

} // namespace dravo::cmdline
