// lumora-updater-cli: one update through real MIDI ports, shown on a terminal.
#include "app/cli/all_units.h"
#include "app/cli/check_report.h"
#include "app/cli/cli_options.h"
#include "app/cli/held_port_hint.h"
#include "app/cli/no_port_report.h"
#include "app/cli/port_choice.h"
#include "app/cli/terminal_session.h"
#include "app/cli/unit_discovery.h"
#include "app/session/failure_text.h"
#include "app/session/guidance.h"
#include "app/product/build_notes.h"
#include "app/session/check_slot.h"
#include "app/ports/port_names.h"
#include "app/session/update_record.h"
#include "platform/winmm/calls/last_open.h"
#include "record/json_line.h"
#include "record/message_record.h"
#include "res/resource.h"
#include "update/resource_lookup.h"
#include "update/stand_in_guard.h"

#include <csignal>
#include <cstdio>
#include <memory>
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

void CatchInterrupts()
{
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

std::int32_t ChooseOrComplain(const char* direction, const std::vector<std::string>& names,
                              const std::optional<std::string>& name, int instance)
{
    const std::int32_t index = ChoosePort(names, name, instance);
    if (index < 0)
        std::fprintf(stderr, "%s\n", PortChoiceRefusal(direction, names, name, instance).c_str());
    return index;
}

// The record's last line: how the update ended and the text of its error box (0: none).
void FinishRecord(CUpdateRecord& record, const char* outcome, int errorText, const UpdateOutcome* update = nullptr)
{
    const std::optional<record::OutcomeProof> proof =
        update != nullptr ? std::optional(ProofOf(*update)) : std::nullopt;
    if (!record.Finish(outcome, errorText, proof ? &*proof : nullptr))
        std::fprintf(stderr, "The record could not be written completely.\n");
}

// After a failure: what the unit probably holds, what to do, and where the record is.
void PrintAfterFailure(const std::optional<UpdateOutcome>& outcome, const CUpdateRecord& record)
{
    const std::string text =
        FailureBoxText("", outcome ? FailureGuidance(*outcome) : std::string(), record.Path());
    if (!text.empty())
        std::fprintf(stderr, "\n%s\n", text.c_str());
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
        std::fputs(VersionLine("lumora-updater-cli").c_str(), stdout);
        return EXIT_COMPLETED;
    }
    if (options.allowStandInImages)
        AllowStandInImagesOnAnyUnit();

    if (options.all) {
        CatchInterrupts();
        return RunAllUnits(options, g_interrupted);
    }
    const std::vector<std::string> inputs = InputPortNames();
    const std::vector<std::string> outputs = OutputPortNames();
    if (options.list) {
        ListPorts("MIDI IN", inputs);
        ListPorts("MIDI OUT", outputs);
        if (inputs.empty() || outputs.empty())
            std::fputs(NoPortReport().c_str(), stdout);
        return EXIT_COMPLETED;
    }
    const std::int32_t input = ChooseOrComplain("MIDI IN", inputs, options.inputName, options.instance);
    const std::int32_t output = ChooseOrComplain("MIDI OUT", outputs, options.outputName, options.instance);
    if (input < 0 || output < 0) {
        if (inputs.empty() || outputs.empty())
            std::fputs(NoPortReport().c_str(), stderr);
        return EXIT_USAGE;
    }

    // Opened before anything goes to the unit, so a run is never left without its record.
    // A file the user named must be written; the state folder may fail and cost only the record.
    CUpdateRecord record;
    if (std::string error; !record.Begin(options.recordPath, error)) {
        if (options.recordPath) {
            std::fprintf(stderr, "Cannot write the record to \"%s\": %s\n", PrintableName(*options.recordPath).c_str(),
                         error.c_str());
            return EXIT_USAGE;
        }
        std::fprintf(stderr, "No record of this update is kept: %s\n", PrintableName(error).c_str());
    }

    CatchInterrupts();

    const std::string& inputName = inputs[static_cast<std::size_t>(input)];
    const std::string& outputName = outputs[static_cast<std::size_t>(output)];
    // With --json, standard output carries the report alone.
    std::FILE* progress = options.json ? stderr : stdout;
    std::fprintf(progress, "MIDI IN  %s\nMIDI OUT %s\n", PrintableName(inputName).c_str(),
                 PrintableName(outputName).c_str());
    std::fflush(progress);

    CTerminalSession session(progress, stderr, isatty(fileno(progress)) == 1,
                             options.check ? &RunCheckInRealTime : &CPortSession::RunUpdateInRealTime);
    if (!options.paced && !session.StartAnswersOnArrival()) {
        std::fprintf(stderr, "The thread that takes answers on arrival could not be started.\n");
        return EXIT_UPDATE_FAILED;
    }
    session.SetMessageTap(&record);
    session.SetUpdateOptions(UpdateOptions{options.verify});
    if (session.StartPolling() == 0) {
        std::fprintf(stderr, "The periodic timer could not be started.\n");
        FinishRecord(record, "failed", 0);
        return EXIT_UPDATE_FAILED;
    }
    if (session.Execute(output, input) != ExecuteResult::Started) {
        const std::vector<int> errors = session.Errors();
        const int error = errors.empty() ? 0 : errors.back();
        FinishRecord(record, "failed", error);
        if (const std::string hint = HeldPortHint(winmm::LastOpenFoundDeviceHeld()); !hint.empty())
            std::fprintf(stderr, "%s\n", hint.c_str());
        PrintAfterFailure(error == 0 ? std::nullopt : std::optional(PortFailureOutcome(error)), record);
        return EXIT_UPDATE_FAILED; // its error box has been printed
    }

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
    if (options.check) {
        const std::optional<UnitCheck> check = session.LastCheck();
        FinishRecord(record, closed ? "interrupted" : "checked", check ? check->errorText : 0);
        if (closed)
            return EXIT_INTERRUPTED;
        if (!check)
            return EXIT_UPDATE_FAILED;
        const std::string error = check->errorText != 0 ? LoadWindowText(static_cast<unsigned>(check->errorText)) : "";
        if (options.json) {
            std::string json = "{\"in\":";
            record::AppendJsonString(json, inputName);
            json += ",\"out\":";
            record::AppendJsonString(json, outputName);
            json += ",\"check\":";
            json += CheckJson(*check, error);
            json += "}\n";
            std::fputs(json.c_str(), stdout);
        } else {
            std::fputs(CheckText(*check, error).c_str(), stdout);
        }
        return CheckExitStatus(*check);
    }
    const std::optional<UpdateOutcome> outcome = session.LastOutcome();
    const bool completed = outcome && outcome->result == UpdateResult::Completed;
    const char* ending = closed ? "interrupted" : outcome ? RecordEnding(*outcome) : "failed";
    FinishRecord(record, ending, outcome ? outcome->errorText : 0, outcome ? &*outcome : nullptr);
    if (!completed)
        PrintAfterFailure(outcome, record);
    if (closed)
        return EXIT_INTERRUPTED;
    if (outcome && RefusedForStandInImages(*outcome))
        return EXIT_USAGE;
    return completed ? EXIT_COMPLETED : EXIT_UPDATE_FAILED;
}
