/*
 * Reads the lumora-sim command line into SimOptions through a table of rows, each naming a setter
 * that checks one value and writes one field, returning an empty string on success and an error
 * text otherwise. ParseSimOptions hands the table to cmdline::ReadOptions. When --replay is given,
 * it then refuses any given option outside REPLAY_ALLOWS, and any fault. Last, it folds --unit
 * into the name and checks the name again. SIM_USAGE is built from the same table, so the help
 * text and the parser follow the same rows.
 */
#include "sim/program/sim_options.h"

#include "cmdline/option_table.h"

#include <cstdint>
#include <set>

namespace dravo::sim {
namespace {

using cmdline::Base;
using cmdline::Option;
using cmdline::Repeat;
using cmdline::SetTrue;

// Upper bounds for the numeric options: a value above its bound is refused with BadValue, never
// clamped.
constexpr std::uint32_t MAX_MS = 60'000;
constexpr std::uint32_t MAX_BYTE_RATE = 1'000'000'000;
constexpr std::uint32_t MAX_FAULT_NUMBER = 1'000'000;
// The updater's copies count to twenty; so does the unit's place among its twins.
constexpr std::uint32_t MAX_UNIT = 20;

// Each number may be decimal or hex, as Base::DecimalOrHex selects, and must lie in [low, high];
// anything else gives no value.
std::optional<std::uint32_t> ParseNumber(std::string_view text, std::uint32_t low, std::uint32_t high)
{
    return cmdline::ParseNumber(text, low, high, Base::DecimalOrHex);
}

// `spelling` is the option as written, so BadValue("--unit", "21") gives "bad value for --unit:
// 21".
std::string BadValue(std::string_view spelling, std::string_view value)
{
    return "bad value for " + std::string(spelling) + ": " + std::string(value);
}

// Takes 1 to 31 characters, each printable ASCII from 0x20 to 0x7E other than ':'. "Lumora (2)"
// passes; an empty name or one holding a tab is refused.
bool ValidName(std::string_view name)
{
    if (name.empty() || name.size() > MAX_UNIT_NAME)
        return false;
    for (const char c : name) {
        // ':' separates a JACK client's name from its port's.
        if (c < 0x20 || c > 0x7E || c == ':')
            return false;
    }
    return true;
}

// Every fault these options make targets write messages. `first` counts write messages from 1 and
// `count` is how many in a row it covers, so --drop-reply 5 gives first 5, count 1, Drop.
Fault WriteFault(std::uint32_t first, std::uint32_t count, FaultAction action)
{
    Fault fault;
    fault.kind = MessageKind::Write;
    fault.first = first;
    fault.count = count;
    fault.action = action;
    return fault;
}

// Every setter shares one signature so it fits the table's .set field: an empty return means the
// value was taken.
std::string SetName(SimOptions& options, std::string_view spelling, std::string_view value)
{
    if (!ValidName(value))
        return BadValue(spelling, value);
    options.name = std::string(value);
    return {};
}

// Range 1 to MAX_UNIT. Stored as int for UnitClientName, which adds a suffix only above 1.
std::string SetUnitNumber(SimOptions& options, std::string_view spelling, std::string_view value)
{
    const auto unit = ParseNumber(value, 1, MAX_UNIT);
    if (!unit)
        return BadValue(spelling, value);
    options.unitNumber = static_cast<int>(*unit);
    return {};
}

// The bound 0x7F keeps the family code a 7-bit value, as MIDI data bytes are.
std::string SetModel(SimOptions& options, std::string_view spelling, std::string_view value)
{
    const auto model = ParseNumber(value, 0, 0x7F);
    if (!model)
        return BadValue(spelling, value);
    options.unit.model = static_cast<std::uint8_t>(*model);
    return {};
}

// Flag setters ignore both texts: their rows have no .value.
std::string SetNotInUpdateMode(SimOptions& options, std::string_view, std::string_view)
{
    options.unit.updateMode = false;
    return {};
}

std::string SetLikeRealUnit(SimOptions& options, std::string_view, std::string_view)
{
    options.unit.revision = REAL_UNIT_REVISION;
    return {};
}

std::string AddDroppedReply(SimOptions& options, std::string_view spelling, std::string_view value)
{
    const auto n = ParseNumber(value, 1, MAX_FAULT_NUMBER);
    if (!n)
        return BadValue(spelling, value);
    options.unit.faults.push_back(WriteFault(*n, 1, FaultAction::Drop));
    return {};
}

// The value is split at its first ':'; "3:2" refuses write messages 3 and 4. A missing colon, "3:"
// or a zero on either side is refused.
std::string AddRefusedChunks(SimOptions& options, std::string_view spelling, std::string_view value)
{
    const std::size_t colon = value.find(':');
    if (colon == std::string_view::npos)
        return BadValue(spelling, value);
    const auto first = ParseNumber(value.substr(0, colon), 1, MAX_FAULT_NUMBER);
    const auto count = ParseNumber(value.substr(colon + 1), 1, MAX_FAULT_NUMBER);
    if (!first || !count)
        return BadValue(spelling, value);
    options.unit.faults.push_back(WriteFault(*first, *count, FaultAction::Refuse));
    return {};
}

// The member pointer picks the Timing field and High its bound, so one template serves the four
// timing rows. 0 is allowed; per the help texts it means no delay, or no rate for --byte-rate.
template <std::uint32_t Timing::*Part, std::uint32_t High>
std::string SetTiming(SimOptions& options, std::string_view spelling, std::string_view value)
{
    const auto number = ParseNumber(value, 0, High);
    if (!number)
        return BadValue(spelling, value);
    options.unit.timing.*Part = *number;
    return {};
}

// Only an empty path is refused here. The text is taken as given, without looking at the file
// system.
template <std::optional<std::string> SimOptions::*Path>
std::string SetPath(SimOptions& options, std::string_view spelling, std::string_view value)
{
    if (value.empty())
        return BadValue(spelling, value);
    options.*Path = std::string(value);
    return {};
}

// Rows without .repeat may be given once; only the two fault options and --help are marked
// Repeat::Allowed.
constexpr Option<SimOptions> SIM_OPTIONS[] = {
    {.name = "--name",
     .value = "NAME",
     .help = "client and device name (default Lumora; printable, no ':', at most 31)",
     .set = SetName},
    {.name = "--unit",
     .value = "N",
     .help = "run as the N-th of identical units (1 to 20): the client is named NAME (N) for N above 1, as the "
             "updater lists such a unit",
     .set = SetUnitNumber},
    {.name = "--model",
     .value = "BYTE",
     .help = "family code the unit reports, 0 to 0x7F (default 0x64)",
     .set = SetModel},
    {.name = "--not-in-update-mode", .help = "the unit refuses the update (status 11)", .set = SetNotInUpdateMode},
    {.name = "--stamp-equal",
     .help = "the boot region already holds the updater's boot image",
     .set = SetTrue<&SimOptions::stampEqual>},
    {.name = "--like-real-unit",
     .help = "answer the Identity Request as a real unit does, without the simulated unit's mark (a build with "
             "stand-in images refuses it)",
     .set = SetLikeRealUnit},
    {.name = "--drop-reply",
     .value = "N",
     .help = "no answer to the N-th write message (repeatable)",
     .repeat = Repeat::Allowed,
     .set = AddDroppedReply},
    {.name = "--refuse-chunk",
     .value = "K:COUNT",
     .help = "refuse the K-th write message and the COUNT-1 after it (repeatable)",
     .repeat = Repeat::Allowed,
     .set = AddRefusedChunks},
    {.name = "--byte-rate",
     .value = "N",
     .help = "transfer rate in bytes per second, 0 for none (default 0)",
     .set = SetTiming<&Timing::bytesPerSecond, MAX_BYTE_RATE>},
    {.name = "--reply-ms",
     .value = "N",
     .help = "handling time of every message (default 0)",
     .set = SetTiming<&Timing::replyDelayMs, MAX_MS>},
    {.name = "--erase-ms",
     .value = "N",
     .help = "erase time per 4 KiB (default 0)",
     .set = SetTiming<&Timing::eraseMsPer4K, MAX_MS>},
    {.name = "--write-ms",
     .value = "N",
     .help = "write time per chunk (default 0)",
     .set = SetTiming<&Timing::writeMsPerChunk, MAX_MS>},
    {.name = "--dump",
     .value = "FILE",
     .help = "write the 4 MiB flash to FILE when the program ends",
     .set = SetPath<&SimOptions::dumpPath>},
    {.name = "--exit-after-finish",
     .help = "end once the finish message has been answered",
     .set = SetTrue<&SimOptions::exitAfterFinish>},
    {.name = "--answer-next-cycle",
     .help = "send each answer in the JACK cycle after the one that brought the message, as a unit behind a USB "
             "driver does (default: in the same cycle)",
     .set = SetTrue<&SimOptions::answerNextCycle>},
    {.name = "--replay",
     .value = "FILE",
     .help = "answer as the unit in FILE (a lumora-updater-cli --record) did: the n-th message of a kind (and "
             "address and length) gets the record's answers to the n-th such message, with their delays; what the "
             "record lacks is answered from the flash its writes built, and said; --dump writes that flash; no "
             "other unit options",
     .set = SetPath<&SimOptions::replayPath>},
    {.name = "--alsa",
     .value = "NAME",
     .help = "serve the ALSA rawmidi device NAME, as the updater lists it (a USB gadget's own side: f_midi), "
             "through the updater's WinMM layer, instead of JACK ports",
     .set = SetPath<&SimOptions::alsaDevice>},
    {.name = "--help",
     .alias = "-h",
     .help = "print this text and exit",
     .repeat = Repeat::Allowed,
     .set = SetTrue<&SimOptions::help>},
};

// What a replay may be given besides its record: the rest sets up a simulated
// unit. The faults are refused on their own, below.
const std::set<std::string_view> REPLAY_ALLOWS{
    "--name",   "--unit", "--dump",       "--exit-after-finish", "--answer-next-cycle",
    "--replay", "--help", "--drop-reply", "--refuse-chunk",      "--alsa"};

constexpr char USAGE_HEAD[] = "usage: lumora-sim [options]\n"
                              "A simulated unit on JACK MIDI ports (the server in JACK_DEFAULT_SERVER, else\n"
                              "the default).\n";

constexpr char USAGE_END[] = "The program ends on SIGTERM or SIGINT, or when the JACK server goes away.\n";

} // namespace

// Both ParseSimOptions and SIM_USAGE go through this span, so a row added to SIM_OPTIONS shows up
// in both.
std::span<const cmdline::Option<SimOptions>> SimOptionTable()
{
    return SIM_OPTIONS;
}

// SIM_OPTIONS is constexpr and so is ready before this dynamic initializer runs; 22 is the width
// the option labels take in the help text.
const std::string SIM_USAGE = USAGE_HEAD +
                              cmdline::OptionsHelp(SimOptionTable(), cmdline::HelpLayout{.labelWidth = 22}) + USAGE_END;

SimParse ParseSimOptions(std::span<const std::string_view> args)
{
    SimOptions options;
    // A refused command line carries no options, only the error text.
    auto refuse = [](std::string error) { return SimParse{std::nullopt, std::move(error)}; };
    const cmdline::OptionsRead read = cmdline::ReadOptions(SimOptionTable(), args, options,
                                                           cmdline::RepeatCheck::BeforeValue);
    if (!read.error.empty())
        return refuse(read.error);
    // Under --replay every given option must be in REPLAY_ALLOWS: --replay rec --model 5 is
    // refused with "it takes no --model". The fault options pass this loop and are caught by the
    // fault check just below.
    if (options.replayPath) {
        for (const std::string_view arg : read.given) {
            if (!REPLAY_ALLOWS.contains(arg))
                return refuse("--replay answers as its record says; it takes no " + std::string(arg));
        }
        if (!options.unit.faults.empty())
            return refuse("--replay answers as its record says; it takes no faults");
    }
    // The numbered name must still fit a device name whole.
    options.name = UnitClientName(options.name, options.unitNumber);
    if (!ValidName(options.name))
        return refuse("--name with --unit gives a name longer than 31 characters: " + options.name);
    return SimParse{options, {}};
}

// UnitClientName("Lumora", 1) gives "Lumora"; UnitClientName("Lumora", 3) gives "Lumora (3)". A
// unit of 0 or below also leaves the name bare.
std::string UnitClientName(std::string_view name, int unit)
{
    std::string client(name);
    if (unit > 1)
        client += " (" + std::to_string(unit) + ")";
    return client;
}

} // namespace dravo::sim
