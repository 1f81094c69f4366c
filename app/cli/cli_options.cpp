/*
 * Describes every option in one table that cmdline::ReadOptions fills a CliOptions from, and that
 * OptionsHelp turns into the --help text. Each row names a setter, which returns an empty string
 * on success or the error text otherwise. ParseCliOptions then refuses the combinations the table
 * cannot express, such as --all with --in or --check with --verify. It returns either the options
 * or the first error.
 */
#include "app/cli/cli_options.h"

#include "cmdline/option_table.h"

namespace dravo::cli {
namespace {

using cmdline::Option;
using cmdline::Repeat;
using cmdline::SetTrue;

// One setter serves both --in and --out, chosen by the member pointer. An empty value is refused
// with the spelling the user typed, for example "--in needs a port name".
template <std::optional<std::string> CliOptions::*Port>
std::string SetPortName(CliOptions& options, std::string_view spelling, std::string_view value)
{
    if (value.empty())
        return std::string(spelling) + " needs a port name";
    options.*Port = std::string(value);
    return {};
}

std::string SetInstance(CliOptions& options, std::string_view, std::string_view value)
{
    // The bounds come from MAX_INSTANCE, but the message spells out 1 to 20, so the two change
    // together.
    const std::optional<std::uint32_t> instance = cmdline::ParseNumber(value, 1, MAX_INSTANCE);
    if (!instance)
        return "--instance takes a number from 1 to 20, not: " + std::string(value);
    options.instance = static_cast<int>(*instance);
    return {};
}

std::string SetRecordPath(CliOptions& options, std::string_view, std::string_view value)
{
    if (value.empty())
        return "--record needs a file name";
    options.recordPath = std::string(value);
    return {};
}

// The order of the rows is the order of the help paragraphs. Only --version and --help set
// Repeat::Allowed, so repeating any other option is refused.
constexpr Option<CliOptions> CLI_OPTIONS[] = {
    {.name = "--list",
     .help = "list the MIDI IN and MIDI OUT ports with their indexes, or say why there are none",
     .set = SetTrue<&CliOptions::list>},
    {.name = "--in",
     .value = "NAME",
     .help = "the MIDI IN port with this name, or the one port with NAME in its name (letters in either case)",
     .set = SetPortName<&CliOptions::inputName>},
    {.name = "--out",
     .value = "NAME",
     .help = "the same for the MIDI OUT port",
     .set = SetPortName<&CliOptions::outputName>},
    {.name = "--instance",
     .value = "N",
     .help = "pre-select the ports named for instance N (1 to 20, default 1)",
     .set = SetInstance},
    {.name = "--paced",
     .help = "take the unit's answers on the 50 ms tick only, as the window does with --paced (by default "
             "each answer is taken as soon as it arrives)",
     .set = SetTrue<&CliOptions::paced>},
    {.name = "--record",
     .value = "FILE",
     .help = "write every message to and from the unit and the outcome to FILE (JSON Lines; lumora-sim --replay "
             "FILE answers as the unit did); without it the record goes to the state folder, newest 20 kept",
     .set = SetRecordPath},
    {.name = "--verify",
     .help = "require the read-back that every update makes before the finish: fail, instead of completing "
             "without it, when the unit's flash cannot be read",
     .set = SetTrue<&CliOptions::verify>},
    {.name = "--no-verify",
     .help = "for experts: skip the read-back of every byte the update touched (the update then rests on the "
             "unit's answers and its checkpoints)",
     .set = SetTrue<&CliOptions::noVerify>},
    {.name = "--check",
     .help = "ask the unit who it is, whether it is in update mode and which boot stamp it holds, and report what "
             "an update would do; nothing is erased or written",
     .set = SetTrue<&CliOptions::check>},
    {.name = "--all",
     .help = "update every connected unit at once: the ports each copy of the window would pre-select for its "
             "number, numbers held by a running copy skipped; --record DIR then keeps DIR/unit-N.jsonl for unit N",
     .set = SetTrue<&CliOptions::all>},
    {.name = "--json",
     .help = "with --all or --check: the summary or report as one JSON document on standard output, progress on "
             "standard error",
     .set = SetTrue<&CliOptions::json>},
    {.name = "--allow-stand-in-images",
     .help = "let a build with the stand-in images update a unit that is not the project's simulated unit (for "
             "another simulator; it makes a real unit unusable)",
     .set = SetTrue<&CliOptions::allowStandInImages>},
    {.name = "--version",
     .help = "print the program's version and exit",
     .repeat = Repeat::Allowed,
     .set = SetTrue<&CliOptions::version>},
    {.name = "--help",
     .alias = "-h",
     .help = "print this text and exit",
     .repeat = Repeat::Allowed,
     .set = SetTrue<&CliOptions::help>},
};

// The usage forms, printed before the option paragraphs; the second form is the --all command
// line.
constexpr char USAGE_FORMS[] = "usage: lumora-updater-cli [--list] [--in NAME] [--out NAME] [--instance N]\n"
                               "                          [--paced] [--record FILE] [--verify | --no-verify]\n"
                               "                          [--check [--json]] [--allow-stand-in-images]\n"
                               "       lumora-updater-cli --all [--paced] [--record DIR]\n"
                               "                          [--verify | --no-verify] [--check]\n"
                               "                          [--json] [--allow-stand-in-images]\n"
                               "       lumora-updater-cli --help | --version\n";

// The exit statuses, printed after the option paragraphs to close the --help text.
constexpr char USAGE_END[] = "Without --in or --out the unit's ports are pre-selected by name.\n"
                             "Exit status: 0 when the update completed, 1 when it failed, 2 for a command\n"
                             "line or port problem, or a unit this build's stand-in images may not go to, 3\n"
                             "when interrupted. --all: 0 when every unit completed, 1 when any failed, 2 when\n"
                             "no unit was found or a unit was skipped for the stand-in images. --check: 0\n"
                             "when an update would start, 1 when it would not, 2 as above.\n";

} // namespace

std::span<const cmdline::Option<CliOptions>> CliOptionTable()
{
    return CLI_OPTIONS;
}

// Built during static initialization from the constexpr table, which is constant-initialized and
// so ready before this runs.
const std::string CLI_USAGE = USAGE_FORMS +
                              cmdline::OptionsHelp(CliOptionTable(), cmdline::HelpLayout{.labelWidth = 13}) + USAGE_END;

CliParse ParseCliOptions(std::span<const std::string_view> args)
{
    CliOptions options;
    const cmdline::OptionsRead read = cmdline::ReadOptions(CliOptionTable(), args, options);
    // The options are empty when the command line is refused, which is how main tells a refusal
    // apart.
    auto refuse = [](std::string error) { return CliParse{std::nullopt, std::move(error)}; };
    if (!read.error.empty())
        return refuse(read.error);
    // --instance is tested through read.given because its default of 1 cannot show whether it was
    // typed. Checks run in a fixed order and the first refusal is the one reported.
    if (options.all && (options.inputName || options.outputName || read.given.contains("--instance") || options.list))
        return refuse("--all finds every unit by its instance number; it takes no --in, --out, --instance or --list");
    // --json alone is refused, because only --all and --check produce a document.
    if (options.json && !options.all && !options.check)
        return refuse("--json goes with --all or --check");
    if (options.check && options.verify)
        return refuse("--check erases and writes nothing, so there is nothing to --verify");
    if (options.check && options.noVerify)
        return refuse("--check erases and writes nothing, so there is no read-back to skip with --no-verify");
    // Both verify flags together are refused, so later code never meets a requirement and a skip
    // of the same read-back.
    if (options.verify && options.noVerify)
        return refuse("--verify requires the read-back and --no-verify skips it: give one of them");
    if (options.check && options.list)
        return refuse("--check asks a unit; it takes no --list");
    return CliParse{options, {}};
}

} // namespace dravo::cli
