#include "sim/program/sim_options.h"

#include <charconv>
#include <cstdint>
#include <set>

namespace dravo::sim {

const char SIM_USAGE[] =
    "usage: lumora-sim [options]\n"
    "A simulated unit on JACK MIDI ports (the server in JACK_DEFAULT_SERVER, else the default).\n"
    "  --name NAME            client and device name (default Lumora; printable, no ':', at most 31)\n"
    "  --unit N               run as the N-th of identical units (1 to 20): the client is\n"
    "                         named NAME (N) for N above 1, as the updater lists such a unit\n"
    "  --model BYTE           family code the unit reports, 0 to 0x7F (default 0x64)\n"
    "  --not-in-update-mode   the unit refuses the update (status 11)\n"
    "  --stamp-equal          the boot region already holds the updater's boot image\n"
    "  --like-real-unit       answer the Identity Request as a real unit does, without the\n"
    "                         simulated unit's mark (a build with stand-in images refuses it)\n"
    "  --drop-reply N         no answer to the N-th write message (repeatable)\n"
    "  --refuse-chunk K:COUNT refuse the K-th write message and the COUNT-1 after it (repeatable)\n"
    "  --byte-rate N          transfer rate in bytes per second, 0 for none (default 0)\n"
    "  --reply-ms N           handling time of every message (default 0)\n"
    "  --erase-ms N           erase time per 4 KiB (default 0)\n"
    "  --write-ms N           write time per chunk (default 0)\n"
    "  --dump FILE            write the 4 MiB flash to FILE when the program ends\n"
    "  --exit-after-finish    end once the finish message has been answered\n"
    "  --replay FILE          answer as the unit in FILE (a lumora-updater-cli --record) did:\n"
    "                         its answers to each message, in order, with their delays; no\n"
    "                         flash (--dump writes nothing) and no other unit options\n"
    "The program ends on SIGTERM or SIGINT, or when the JACK server goes away.\n";

namespace {

constexpr std::uint32_t MAX_MS = 60'000;
constexpr std::uint32_t MAX_BYTE_RATE = 1'000'000'000;
constexpr std::uint32_t MAX_FAULT_NUMBER = 1'000'000;
// The updater's copies count to twenty; so does the unit's place among its twins.
constexpr std::uint32_t MAX_UNIT = 20;

std::optional<std::uint32_t> ParseNumber(std::string_view text, std::uint32_t low, std::uint32_t high)
{
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    std::uint32_t value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value, base);
    if (text.empty() || error != std::errc() || stop != end || value < low || value > high)
        return std::nullopt;
    return value;
}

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

Fault WriteFault(std::uint32_t first, std::uint32_t count, FaultAction action)
{
    Fault fault;
    fault.kind = MessageKind::Write;
    fault.first = first;
    fault.count = count;
    fault.action = action;
    return fault;
}

const std::set<std::string_view> FLAGS{"--not-in-update-mode", "--stamp-equal", "--exit-after-finish",
                                       "--like-real-unit"};
const std::set<std::string_view> VALUED{"--name", "--unit",     "--model",    "--drop-reply", "--refuse-chunk", "--byte-rate",
                                        "--reply-ms", "--erase-ms", "--write-ms",   "--dump", "--replay"};
// What a replay may be given besides its record: the rest sets up a simulated unit.
const std::set<std::string_view> REPLAY_ALLOWS{"--name", "--unit", "--dump", "--exit-after-finish", "--replay"};
const std::set<std::string_view> REPEATABLE{"--drop-reply", "--refuse-chunk"};

} // namespace

SimParse ParseSimOptions(std::span<const std::string_view> args)
{
    SimOptions options;
    std::set<std::string_view> seen;
    auto refuse = [](std::string error) { return SimParse{std::nullopt, std::move(error)}; };

    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        if (arg == "--help" || arg == "-h") {
            options.help = true;
            continue;
        }
        const bool flag = FLAGS.contains(arg);
        if (!flag && !VALUED.contains(arg))
            return refuse("unknown argument: " + std::string(arg));
        if (!REPEATABLE.contains(arg) && !seen.insert(arg).second)
            return refuse(std::string(arg) + " given twice");
        if (flag) {
            if (arg == "--not-in-update-mode")
                options.unit.updateMode = false;
            else if (arg == "--stamp-equal")
                options.stampEqual = true;
            else if (arg == "--like-real-unit")
                options.unit.revision = REAL_UNIT_REVISION;
            else
                options.exitAfterFinish = true;
            continue;
        }
        if (i + 1 >= args.size())
            return refuse(std::string(arg) + " needs a value");
        const std::string_view value = args[++i];
        auto bad = [&] { return refuse("bad value for " + std::string(arg) + ": " + std::string(value)); };

        if (arg == "--name") {
            if (!ValidName(value))
                return bad();
            options.name = std::string(value);
        } else if (arg == "--unit") {
            const auto unit = ParseNumber(value, 1, MAX_UNIT);
            if (!unit)
                return bad();
            options.unitNumber = static_cast<int>(*unit);
        } else if (arg == "--dump") {
            if (value.empty())
                return bad();
            options.dumpPath = std::string(value);
        } else if (arg == "--replay") {
            if (value.empty())
                return bad();
            options.replayPath = std::string(value);
        } else if (arg == "--model") {
            const auto model = ParseNumber(value, 0, 0x7F);
            if (!model)
                return bad();
            options.unit.model = static_cast<std::uint8_t>(*model);
        } else if (arg == "--drop-reply") {
            const auto n = ParseNumber(value, 1, MAX_FAULT_NUMBER);
            if (!n)
                return bad();
            options.unit.faults.push_back(WriteFault(*n, 1, FaultAction::Drop));
        } else if (arg == "--refuse-chunk") {
            const std::size_t colon = value.find(':');
            if (colon == std::string_view::npos)
                return bad();
            const auto first = ParseNumber(value.substr(0, colon), 1, MAX_FAULT_NUMBER);
            const auto count = ParseNumber(value.substr(colon + 1), 1, MAX_FAULT_NUMBER);
            if (!first || !count)
                return bad();
            options.unit.faults.push_back(WriteFault(*first, *count, FaultAction::Refuse));
        } else {
            const std::uint32_t high = arg == "--byte-rate" ? MAX_BYTE_RATE : MAX_MS;
            const auto number = ParseNumber(value, 0, high);
            if (!number)
                return bad();
            Timing& timing = options.unit.timing;
            if (arg == "--byte-rate")
                timing.bytesPerSecond = *number;
            else if (arg == "--reply-ms")
                timing.replyDelayMs = *number;
            else if (arg == "--erase-ms")
                timing.eraseMsPer4K = *number;
            else
                timing.writeMsPerChunk = *number;
        }
    }
    if (options.replayPath) {
        for (const std::string_view arg : seen) {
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

std::string UnitClientName(std::string_view name, int unit)
{
    std::string client(name);
    if (unit > 1)
        client += " (" + std::to_string(unit) + ")";
    return client;
}

} // namespace dravo::sim
