// lumora-updater-cli: one update through real MIDI ports, shown on a terminal.
#include "app/cli/cli_options.h"
#include "app/cli/port_choice.h"
#include "app/cli/terminal_session.h"
#include "app/core/port_names.h"

#include <csignal>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

using namespace dravo;
using namespace dravo::cli;

namespace {

constexpr int EXIT_COMPLETED = 0;
constexpr int EXIT_UPDATE_FAILED = 1;
constexpr int EXIT_USAGE = 2;
constexpr int EXIT_INTERRUPTED = 3;

volatile std::sig_atomic_t g_interrupted = 0;

extern "C" void OnInterrupt(int)
{
    g_interrupted = 1;
}

void ListPorts(const char* title, const std::vector<std::string>& names)
{
    std::printf("%s\n", title);
    if (names.empty())
        std::printf("  (none)\n");
    for (std::size_t i = 0; i < names.size(); ++i)
        std::printf("  %zu  %s\n", i, PrintableName(names[i]).c_str());
}

std::int32_t ChooseOrComplain(const char* direction, const std::vector<std::string>& names,
                              const std::optional<std::string>& name, int instance)
{
    const std::int32_t index = ChoosePort(names, name, instance);
    if (index >= 0)
        return index;
    if (name)
        std::fprintf(stderr, "No %s port is named \"%s\" (see --list).\n", direction, PrintableName(*name).c_str());
    else
        std::fprintf(stderr, "No %s port of the unit was found for instance %d (see --list, or name one).\n",
                     direction, instance);
    return -1;
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    const CliParse parsed = ParseCliOptions(args);
    if (!parsed.options) {
        std::fprintf(stderr, "%s\n%s", parsed.error.c_str(), CLI_USAGE);
        return EXIT_USAGE;
    }
    const CliOptions& options = *parsed.options;
    if (options.help) {
        std::fputs(CLI_USAGE, stdout);
        return EXIT_COMPLETED;
    }
    if (options.version) {
        std::fputs(CLI_VERSION, stdout);
        return EXIT_COMPLETED;
    }

    const std::vector<std::string> inputs = InputPortNames();
    const std::vector<std::string> outputs = OutputPortNames();
    if (options.list) {
        ListPorts("MIDI IN", inputs);
        ListPorts("MIDI OUT", outputs);
        return EXIT_COMPLETED;
    }
    const std::int32_t input = ChooseOrComplain("MIDI IN", inputs, options.inputName, options.instance);
    const std::int32_t output = ChooseOrComplain("MIDI OUT", outputs, options.outputName, options.instance);
    if (input < 0 || output < 0)
        return EXIT_USAGE;

    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);

    std::printf("MIDI IN  %s\nMIDI OUT %s\n", PrintableName(inputs[static_cast<std::size_t>(input)]).c_str(),
                PrintableName(outputs[static_cast<std::size_t>(output)]).c_str());
    std::fflush(stdout);

    CTerminalSession session(stdout, stderr, isatty(STDOUT_FILENO) == 1);
    if (session.StartPolling() == 0) {
        std::fprintf(stderr, "The periodic timer could not be started.\n");
        return EXIT_UPDATE_FAILED;
    }
    if (session.Execute(output, input) != ExecuteResult::Started)
        return EXIT_UPDATE_FAILED; // its error box has been printed

    using namespace std::chrono_literals;
    bool closed = false;
    while (!session.WaitForWorker(100ms)) {
        if (g_interrupted != 0 && !closed) {
            // As the window's close does: the worker ends at its next status check.
            session.CloseSession();
            closed = true;
        }
    }
    session.FinishOutput();
    if (closed)
        return EXIT_INTERRUPTED;
    return session.Completed() ? EXIT_COMPLETED : EXIT_UPDATE_FAILED;
}
