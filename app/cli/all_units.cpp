/*
 * Updates or checks every unit it finds, all at once. It reads the MIDI port names and lets
 * DiscoverUnits turn them into units, claiming each instance number through a callback. It then
 * opens one record for each unit before any session starts. Each unit gets a CUnitRun whose lines
 * go to one shared CUnitBoard, and WaitForRuns keeps drawing that board until the runs end or are
 * closed. The ends of the runs, in the order of found.units, become either the --check report or
 * the update summary, and the exit status combines every run's status.
 */
#include "app/cli/all_units.h"

#include "app/cli/check_report.h"
#include "app/cli/no_port_report.h"
#include "app/cli/port_choice.h"
#include "app/cli/summary.h"
#include "app/cli/unit_discovery.h"
#include "app/cli/unit_line.h"
#include "app/cli/unit_run.h"
#include "app/cli/unit_session.h"
#include "app/session/guidance.h"
#include "app/product/instance_claim.h"
#include "app/ports/port_names.h"
#include "record/json_writer.h"
#include "update/resource_lookup.h"

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include <sys/ioctl.h>
#include <unistd.h>

namespace dravo::cli {
namespace {

// The outcome of a unit the stand-in images may not go to.
constexpr char SKIPPED_FOR_STAND_IN[] = "skipped";

// The instance numbers this run holds, given back when it ends.
class CInstanceClaims {
public:
    CInstanceClaims() = default;
    // The claims object is a local of RunAllUnits, so every handle taken by Claim is released on
    // any return from it, early returns included.
    ~CInstanceClaims()
    {
        for (HANDLE claim : m_claims)
            ReleaseInstance(claim);
    }
    // Copying is refused so that no handle is released twice by two destructors.
    CInstanceClaims(const CInstanceClaims&) = delete;
    CInstanceClaims& operator=(const CInstanceClaims&) = delete;

    // On a null handle nothing is recorded and false goes back to discovery; on success the handle
    // is kept for the destructor.
    bool Claim(int instance)
    {
        HANDLE claim = ClaimInstance(instance);
        if (claim == nullptr)
            return false;
        m_claims.push_back(claim);
        return true;
    }

private:
    std::vector<HANDLE> m_claims;
};

// Prints held numbers first, then units with only an IN port, then units with only an OUT port; in
// every line the unit number and the instance number are the same n.
void NoteSkipped(std::FILE* out, const Discovery& found)
{
    for (const int n : found.held)
        std::fprintf(out, "unit %d: instance %d is held by a running copy of the updater; skipped\n", n, n);
    for (const int n : found.inputOnly)
        std::fprintf(out, "unit %d: only its MIDI IN port was found; skipped\n", n);
    for (const int n : found.outputOnly)
        std::fprintf(out, "unit %d: only its MIDI OUT port was found; skipped\n", n);
}

// The no-port report is added only when one of the two port lists is empty. With --json, a summary
// with no units but the held numbers still goes to stdout, so a script always gets a document. The
// result is always EXIT_USAGE.
int NoUnitFound(const std::vector<std::string>& inputs, const std::vector<std::string>& outputs, const Discovery& found,
                bool json, std::FILE* progress)
{
    std::fprintf(progress, "No unit was found to update (see --list).\n");
    if (inputs.empty() || outputs.empty())
        std::fputs(NoPortReport().c_str(), progress);
    if (json)
        std::fputs(SummaryJson({}, found.held).c_str(), stdout);
    return EXIT_USAGE;
}

// One record a unit: DIR/unit-N.jsonl when a folder is named, and false, having
// said why, when any cannot be written; otherwise a file of the state folder,
// whose failure costs that record alone.
bool OpenRecords(const std::optional<std::string>& folder, std::span<const FoundUnit> units, std::span<CUnitRun> runs)
{
    if (folder) {
        std::error_code error;
        std::filesystem::create_directories(*folder, error);
        // The is_directory test also refuses a path that exists but is not a folder, whether or
        // not create_directories reported an error.
        if (error || !std::filesystem::is_directory(*folder)) {
            std::fprintf(stderr, "Cannot write the records to the folder \"%s\": %s\n", PrintableName(*folder).c_str(),
                         error ? error.message().c_str() : "not a folder");
            return false;
        }
    }
    // runs[i] belongs to units[i]. The first record that cannot be opened stops the loop, and the
    // caller then ends before any unit is touched.
    for (std::size_t i = 0; i < units.size(); ++i) {
        std::optional<std::string> path;
        if (folder)
            path = (std::filesystem::path(*folder) / ("unit-" + std::to_string(units[i].instance) + ".jsonl")).string();
        if (!runs[i].OpenRecord(path))
            return false;
    }
    return true;
}

// One board row for each unit, in found order, labelled by its instance number and its MIDI OUT
// port name.
std::vector<UnitView> Views(std::span<const FoundUnit> units)
{
    std::vector<UnitView> views;
    for (const FoundUnit& unit : units) {
        UnitView view;
        view.instance = unit.instance;
        view.port = unit.outputName;
        views.push_back(view);
    }
    return views;
}

std::string UnitPorts(const FoundUnit& unit)
{
    return "MIDI IN " + PrintableName(unit.inputName) + ", MIDI OUT " + PrintableName(unit.outputName);
}

// Starts from EXIT_COMPLETED and folds in each run's status with CombinedExitStatus, so an empty
// list gives EXIT_COMPLETED.
int CombinedStatus(std::span<const UnitEnd> ends)
{
    int status = EXIT_COMPLETED;
    for (const UnitEnd& end : ends)
        status = cmdline::CombinedExitStatus(status, end.status);
    return status;
}

// The --check of every unit: each unit's findings, or one JSON document.
int ReportChecks(const Discovery& found, std::span<const UnitEnd> ends, bool json, std::FILE* progress)
{
    record::CJsonWriter document;
    document.BeginObject().Key("units").BeginArray();
    for (std::size_t i = 0; i < ends.size(); ++i) {
        const FoundUnit& unit = found.units[i];
        // A run that ended without a check is shown as a default UnitCheck. An errorText of 0
        // means no error and gives an empty string.
        const UnitCheck check = ends[i].check.value_or(UnitCheck{});
        const std::string error = ends[i].errorText != 0 ? LoadWindowText(static_cast<unsigned>(ends[i].errorText))
                                                         : "";
        std::fprintf(progress, "\nunit %d (%s):\n%s", unit.instance, UnitPorts(unit).c_str(),
                     CheckText(check, error).c_str());
        document.BeginObject();
        document.Key("unit").Integer(unit.instance);
        document.Key("in").String(unit.inputName);
        document.Key("out").String(unit.outputName);
        document.Key("check");
        WriteCheckJson(document, check, error);
        document.EndObject();
    }
    document.EndArray();
    // The held numbers go after the units array, inside the same object.
    WriteHeld(document, found.held);
    document.EndObject();
    // Progress is flushed before the JSON is written, so text sent to a shared terminal comes
    // first.
    std::fflush(progress);
    if (json) {
        std::fputs((document.Text() + "\n").c_str(), stdout);
        std::fflush(stdout);
    }
    // The status comes from the runs' own statuses, not from the verdicts printed above.
    return CombinedStatus(ends);
}

// The updates of every unit: the summary table, the units skipped for the
// stand-in images, the guidance after each failure, and the table as JSON.
int ReportUpdates(const Discovery& found, std::span<const UnitEnd> ends, bool closed, bool json, std::FILE* progress)
{
    std::vector<UnitResult> results;
    for (std::size_t i = 0; i < ends.size(); ++i) {
        const UnitEnd& end = ends[i];
        UnitResult result;
        result.instance = found.units[i].instance;
        result.input = found.units[i].inputName;
        result.output = found.units[i].outputName;
        // end.outcome may be empty, which the next test guards against; closed lets OutcomeName
        // name the runs cut short by the interrupt.
        result.outcome = OutcomeName(end.outcome, closed);
        // Stopped before anything was erased: the stand-in images may not go to this unit.
        if (end.outcome && RefusedForStandInImages(*end.outcome))
            result.outcome = SKIPPED_FOR_STAND_IN;
        result.error = end.errorText != 0 ? LoadWindowText(static_cast<unsigned>(end.errorText)) : std::string();
        result.seconds = end.seconds;
        results.push_back(std::move(result));
    }
    std::fprintf(progress, "\n%s", SummaryTable(results).c_str());
    for (const UnitResult& result : results) {
        if (result.outcome == SKIPPED_FOR_STAND_IN)
            std::fprintf(progress,
                         "unit %d skipped: it is not the simulated unit, and this build carries stand-in "
                         "firmware images. Nothing on it was erased or written.\n",
                         result.instance);
    }
    for (std::size_t i = 0; i < ends.size(); ++i) {
        if (!ends[i].proof.empty())
            std::fprintf(progress, "unit %d: %s\n", found.units[i].instance, ends[i].proof.c_str());
    }
    for (std::size_t i = 0; i < ends.size(); ++i) {
        if (!ends[i].guidance.empty())
            std::fprintf(progress, "\nunit %d: %s\n", found.units[i].instance, ends[i].guidance.c_str());
    }
    std::fflush(progress);
    if (json) {
        std::fputs(SummaryJson(results, found.held).c_str(), stdout);
        std::fflush(stdout);
    }
    return CombinedStatus(ends);
}

// The terminal's width in columns; 0 when it does not say.
std::size_t TerminalColumns(std::FILE* stream)
{
    winsize size{};
    // A stream that is not a terminal makes the ioctl fail; a terminal that reports no size gives
    // ws_col 0. Both mean "unknown".
    if (ioctl(fileno(stream), TIOCGWINSZ, &size) != 0)
        return 0;
    return size.ws_col;
}

} // namespace

int RunAllUnits(const CliOptions& options, const volatile std::sig_atomic_t& interrupted)
{
    // With --json, standard output carries the document alone.
    std::FILE* progress = options.json ? stderr : stdout;
    // The board is told whether progress is a terminal, and only then is it given a width;
    // otherwise it gets 0.
    const bool interactive = isatty(fileno(progress)) == 1;

    CInstanceClaims claims;
    const std::vector<std::string> inputs = InputPortNames();
    const std::vector<std::string> outputs = OutputPortNames();
    // Each claim that succeeds stays held by claims until this function returns, so a running copy
    // of the updater sees the number as taken.
    const Discovery found = DiscoverUnits(inputs, outputs, MAX_INSTANCE, [&claims](int n) { return claims.Claim(n); });
    NoteSkipped(progress, found);
    if (found.units.empty())
        return NoUnitFound(inputs, outputs, found, options.json, progress);

    CUnitBoard board(progress, interactive, Views(found.units), interactive ? TerminalColumns(progress) : 0);
    // Each run prefixes its lines with "unit N: " and hands them to the shared board.
    std::vector<CUnitRun> runs;
    for (const FoundUnit& unit : found.units)
        runs.emplace_back("unit " + std::to_string(unit.instance) + ": ",
                          [&board](const std::string& line) { board.Note(line); });
    // Opened before anything goes to any unit, so no run is left without its record.
    if (!OpenRecords(options.recordPath, found.units, runs))
        return EXIT_USAGE;
    for (const FoundUnit& unit : found.units)
        board.Note("unit " + std::to_string(unit.instance) + ": " + UnitPorts(unit));
    // Each run gets its own CUnitSession, which knows its board index i, and is given the OUT and
    // IN ports of its unit. Once interrupted becomes non-zero, no later run is started.
    for (std::size_t i = 0; i < runs.size() && interrupted == 0; ++i)
        runs[i].Start(std::make_unique<CUnitSession>(board, i, UnitWork(options)), options, found.units[i].output,
                      found.units[i].input);

    // closed tells whether the sessions were closed because of the interrupt. The first callback
    // notes the interrupt on the board and the second redraws the board while waiting.
    const bool closed = WaitForRuns(
        runs, interrupted, [&board] { board.Note("Interrupted: every session is closed."); },
        [&board] { board.Draw(); });
    // The board is finished before the reports, so the summary is printed below it.
    board.Finish();
    std::vector<UnitEnd> ends;
    // Finish is called on every run, whether or not it was started, so ends lines up index by
    // index with found.units.
    for (CUnitRun& run : runs)
        ends.push_back(run.Finish(closed));
    return options.check ? ReportChecks(found, ends, options.json, progress)
                         : ReportUpdates(found, ends, closed, options.json, progress);
}

} // namespace dravo::cli
