#include "app/cli/cli_options.h"

#include <charconv>

namespace dravo::cli {

const char CLI_USAGE[] =
    "usage: lumora-updater-cli [--list] [--in NAME] [--out NAME] [--instance N] [--paced]\n"
    "                          [--record FILE] [--verify] [--check [--json]] [--allow-stand-in-images]\n"
    "       lumora-updater-cli --all [--paced] [--record DIR] [--verify] [--check] [--json]\n"
    "                          [--allow-stand-in-images]\n"
    "       lumora-updater-cli --help | --version\n"
    "  --list        list the MIDI IN and MIDI OUT ports with their indexes, or say why\n"
    "                there are none\n"
    "  --in NAME     the MIDI IN port with this name, or the one port with NAME in\n"
    "                its name (letters in either case)\n"
    "  --out NAME    the same for the MIDI OUT port\n"
    "  --instance N  pre-select the ports named for instance N (1 to 20, default 1)\n"
    "  --paced       take the unit's answers on the 50 ms tick only, as the window does\n"
    "                (by default each answer is taken as soon as it arrives)\n"
    "  --record FILE write every message to and from the unit and the outcome to FILE\n"
    "                (JSON Lines; lumora-sim --replay FILE answers as the unit did);\n"
    "                without it the record goes to the state folder, newest 20 kept\n"
    "  --verify      read every written region back before the finish, write again what\n"
    "                differs, and fail when it still differs or cannot be read\n"
    "  --check       ask the unit who it is, whether it is in update mode and which boot\n"
    "                stamp it holds, and report what an update would do; nothing is\n"
    "                erased or written\n"
    "  --all         update every connected unit at once: the ports each copy of the window\n"
    "                would pre-select for its number, numbers held by a running copy skipped;\n"
    "                --record DIR then keeps DIR/unit-N.jsonl for unit N\n"
    "  --json        with --all or --check: the summary or report as one JSON document on\n"
    "                standard output, progress on standard error\n"
    "  --allow-stand-in-images\n"
    "                let a build with the stand-in images update a unit that is not the\n"
    "                project's simulated unit (for another simulator; it makes a real unit\n"
    "                unusable)\n"
    "  --version     print the program's version and exit\n"
    "Without --in or --out the unit's ports are pre-selected by name.\n"
    "Exit status: 0 when the update completed, 1 when it failed, 2 for a command line\n"
    "or port problem, or a unit this build's stand-in images may not go to, 3 when\n"
    "interrupted. --all: 0 when every unit completed, 1 when any failed, 2 when no unit\n"
    "was found or a unit was skipped for the stand-in images. --check: 0 when an update\n"
    "would start, 1 when it would not, 2 as above.\n";

namespace {

std::optional<int> ParseInstance(std::string_view text)
{
    int value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc() || stop != end || value < 1 || value > MAX_INSTANCE)
        return std::nullopt;
    return value;
}

} // namespace

CliParse ParseCliOptions(std::span<const std::string_view> args)
{
    CliOptions options;
    bool instanceSeen = false;
    auto refuse = [](std::string error) { return CliParse{std::nullopt, std::move(error)}; };

    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        if (arg == "--help" || arg == "-h") {
            options.help = true;
            continue;
        }
        if (arg == "--version") {
            options.version = true;
            continue;
        }
        if (arg == "--paced") {
            if (options.paced)
                return refuse("--paced given twice");
            options.paced = true;
            continue;
        }
        if (arg == "--all" || arg == "--json" || arg == "--check" || arg == "--allow-stand-in-images" ||
            arg == "--verify") {
            bool& flag = arg == "--all"      ? options.all
                         : arg == "--json"   ? options.json
                         : arg == "--check"  ? options.check
                         : arg == "--verify" ? options.verify
                                             : options.allowStandInImages;
            if (flag)
                return refuse(std::string(arg) + " given twice");
            flag = true;
            continue;
        }
        if (arg == "--list") {
            if (options.list)
                return refuse("--list given twice");
            options.list = true;
            continue;
        }
        if (arg != "--in" && arg != "--out" && arg != "--instance" && arg != "--record")
            return refuse("unknown argument: " + std::string(arg));
        if (i + 1 >= args.size())
            return refuse(std::string(arg) + " needs a value");
        const std::string_view value = args[++i];
        if (arg == "--instance") {
            const std::optional<int> instance = ParseInstance(value);
            if (instanceSeen)
                return refuse("--instance given twice");
            if (!instance)
                return refuse("--instance takes a number from 1 to 20, not: " + std::string(value));
            instanceSeen = true;
            options.instance = *instance;
            continue;
        }
        if (arg == "--record") {
            if (options.recordPath)
                return refuse("--record given twice");
            if (value.empty())
                return refuse("--record needs a file name");
            options.recordPath = std::string(value);
            continue;
        }
        std::optional<std::string>& name = arg == "--in" ? options.inputName : options.outputName;
        if (name)
            return refuse(std::string(arg) + " given twice");
        if (value.empty())
            return refuse(std::string(arg) + " needs a port name");
        name = std::string(value);
    }
    if (options.all && (options.inputName || options.outputName || instanceSeen || options.list))
        return refuse("--all finds every unit by its instance number; it takes no --in, --out, --instance or --list");
    if (options.json && !options.all && !options.check)
        return refuse("--json goes with --all or --check");
    if (options.check && options.verify)
        return refuse("--check erases and writes nothing, so there is nothing to --verify");
    if (options.check && options.list)
        return refuse("--check asks a unit; it takes no --list");
    return CliParse{options, {}};
}

} // namespace dravo::cli
