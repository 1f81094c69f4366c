// lumora-updater-cli: updates through real MIDI ports, shown on a terminal.
#include "app/cli/all_units.h"
#include "app/cli/cli_options.h"
#include "app/cli/no_port_report.h"
#include "app/cli/one_unit.h"
#include "app/cli/port_choice.h"
#include "app/cli/unit_discovery.h"
#include "app/product/build_notes.h"
#include "app/ports/port_names.h"
#include "cmdline/exit_status.h"
#include "update/stand_in_guard.h"

#include <csignal>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

using namespace dravo;
using namespace dravo::cli;
using namespace dravo::cmdline;

namespace {

volatile std::sig_atomic_t g_interrupted = 0;

extern "C" void OnInterrupt(int)
{
    g_interrupted = 1;
}

// The first SIGINT or SIGTERM closes the sessions as the window's close does;
// a second one ends the program at once, so a run still looking for its ports
// (a MIDI service that does not answer) can always be stopped.
void CatchInterrupts()
{
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

// Each port with the instance number whose window pre-selects it.
void ListPorts(const char* title, const std::vector<std::string>& names)
{
    std::printf("%s\n", title);
    if (names.empty())
        std::printf("  (none)\n");
    const std::vector<int> instances = InstancesOfPorts(names, MAX_INSTANCE);
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (instances[i] != 0)
            std::printf("  %zu  %s  [unit %d]\n", i, PrintableName(names[i]).c_str(), instances[i]);
        else
            std::printf("  %zu  %s\n", i, PrintableName(names[i]).c_str());
    }
}

int ListAllPorts()
{
    const std::vector<std::string> inputs = InputPortNames();
    const std::vector<std::string> outputs = OutputPortNames();
    ListPorts("MIDI IN", inputs);
    ListPorts("MIDI OUT", outputs);
    if (inputs.empty() || outputs.empty())
        std::fputs(NoPortReport().c_str(), stdout);
    return EXIT_COMPLETED;
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    const CliParse parsed = ParseCliOptions(args);
    if (!parsed.options) {
        std::fprintf(stderr, "%s\n%s", parsed.error.c_str(), CLI_USAGE.c_str());
        return EXIT_USAGE;
    }
    const CliOptions& options = *parsed.options;
    if (options.help) {
        std::fputs(CLI_USAGE.c_str(), stdout);
        return EXIT_COMPLETED;
    }
    if (options.version) {
        std::fputs(VersionLine("lumora-updater-cli").c_str(), stdout);
        return EXIT_COMPLETED;
    }
    if (options.allowStandInImages)
        AllowStandInImagesOnAnyUnit();
    if (options.list)
        return ListAllPorts();
    CatchInterrupts();
    return options.all ? RunAllUnits(options, g_interrupted) : RunOneUnit(options, g_interrupted);
}
