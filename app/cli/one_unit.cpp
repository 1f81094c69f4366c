/*
 * Runs one unit's update or check from the command line. Port names are listed, one port is chosen
 * per direction, and the message record is opened before a CTerminalSession is started inside a
 * CUnitRun. WaitForRuns blocks until the run ends or the interrupt flag closes it. Finish then
 * yields the status, proof and guidance that go to the error stream. A port that cannot be chosen
 * is reported with its refusal line, plus the backends' report when a direction has no ports at
 * all.
 */
#include "app/cli/one_unit.h"

#include "app/cli/check_report.h"
#include "app/cli/no_port_report.h"
#include "app/cli/port_choice.h"
#include "app/cli/unit_run.h"
#include "app/ports/port_names.h"
#include "record/json_writer.h"
#include "update/resource_lookup.h"

#include <cstdio>
#include <string>
#include <vector>

#include <unistd.h>

namespace dravo::cli {
namespace {

// Returns ChoosePort's index unchanged and prints the reason on -1, so both directions are
// reported before RunOneUnit gives up.
std::int32_t ChooseOrComplain(const char* direction, const std::vector<std::string>& names,
                              const std::optional<std::string>& name, int instance)
{
    const std::int32_t index = ChoosePort(names, name, instance);
    if (index < 0)
        std::fprintf(stderr, "%s\n", PortChoiceRefusal(direction, names, name, instance).c_str());
    return index;
}

// --check's findings for a person, or with --json one document that names the ports.
void PrintCheck(const UnitEnd& end, const std::string& inputName, const std::string& outputName, bool json)
{
    const UnitCheck& check = *end.check;
    // errorText 0 means no error box was shown, so the text stays empty; the same text feeds both
    // the plain and the JSON form.
    const std::string error = check.errorText != 0 ? LoadWindowText(static_cast<unsigned>(check.errorText)) : "";
    if (!json) {
        std::fputs(CheckText(check, error).c_str(), stdout);
        return;
    }
    record::CJsonWriter document;
    // WriteCheckJson writes the value for the "check" key, so that Key call must come right before
    // it.
    document.BeginObject().Key("in").String(inputName).Key("out").String(outputName).Key("check");
    WriteCheckJson(document, check, error);
    document.EndObject();
    std::fputs((document.Text() + "\n").c_str(), stdout);
}

} // namespace

int RunOneUnit(const CliOptions& options, const volatile std::sig_atomic_t& interrupted)
{
    const std::vector<std::string> inputs = InputPortNames();
    const std::vector<std::string> outputs = OutputPortNames();
    const std::int32_t input = ChooseOrComplain("MIDI IN", inputs, options.inputName, options.instance);
    const std::int32_t output = ChooseOrComplain("MIDI OUT", outputs, options.outputName, options.instance);
    if (input < 0 || output < 0) {
        // The backend report is added only when a direction has no ports at all; a name that
        // merely fits no port gets its refusal line alone.
        if (inputs.empty() || outputs.empty())
            std::fputs(NoPortReport().c_str(), stderr);
        return EXIT_USAGE;
    }
    // Nothing has gone to the unit yet: no record to keep.
    if (interrupted != 0)
        return EXIT_INTERRUPTED;
    // Opened before anything goes to the unit, so a run is never left without its record.
    CUnitRun run("", [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); });
    if (!run.OpenRecord(options.recordPath))
        return EXIT_USAGE;

    // Both indexes were checked non-negative above, so these casts cannot wrap.
    const std::string& inputName = inputs[static_cast<std::size_t>(input)];
    const std::string& outputName = outputs[static_cast<std::size_t>(output)];
    // With --json, standard output carries the report alone.
    std::FILE* progress = options.json ? stderr : stdout;
    std::fprintf(progress, "MIDI IN  %s\nMIDI OUT %s\n", PrintableName(inputName).c_str(),
                 PrintableName(outputName).c_str());
    std::fflush(progress);

    // An interrupt that comes after the record opened skips Start, but WaitForRuns and Finish
    // still run, so the status still comes from Finish.
    if (interrupted == 0) {
        run.Start(std::make_unique<CTerminalSession>(progress, stderr, isatty(fileno(progress)) == 1,
                                                     UnitWork(options)),
                  options, output, input);
    }
    // closed is true when the interrupt flag made the wait close the session; the check report is
    // then left out.
    const bool closed = WaitForRuns(std::span(&run, 1), interrupted);
    const UnitEnd end = run.Finish(closed);
    if (options.check && end.check && !closed)
        PrintCheck(end, inputName, outputName, options.json);
    if (!end.proof.empty())
        std::fprintf(stderr, "%s\n", end.proof.c_str());
    if (!end.guidance.empty())
        std::fprintf(stderr, "\n%s\n", end.guidance.c_str());
    return end.status;
}

} // namespace dravo::cli
