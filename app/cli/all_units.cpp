#include "app/cli/all_units.h"

#include "app/session/failure_text.h"
#include "app/session/guidance.h"
#include "app/session/update_record.h"
#include "app/cli/check_report.h"
#include "app/cli/held_port_hint.h"
#include "app/cli/no_port_report.h"
#include "app/cli/port_choice.h"
#include "app/cli/summary.h"
#include "app/cli/unit_discovery.h"
#include "app/cli/unit_line.h"
#include "app/cli/unit_session.h"
#include "app/product/instance_claim.h"
#include "app/ports/port_names.h"
#include "platform/winmm/calls/last_open.h"
#include "record/json_line.h"
#include "record/message_record.h"
#include "update/resource_lookup.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <sys/ioctl.h>
#include <unistd.h>

namespace dravo::cli {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int EXIT_COMPLETED = 0;
constexpr int EXIT_UPDATE_FAILED = 1;
constexpr int EXIT_USAGE = 2;
constexpr int EXIT_INTERRUPTED = 3;
// How often the lines are redrawn and the interrupt looked at: a worker ends
// within one 50 ms tick of its close, so this is what a Ctrl-C waits at most.
constexpr auto LOOK_PERIOD = 50ms;
// The outcome of a unit the stand-in images may not go to.
constexpr char SKIPPED_FOR_STAND_IN[] = "skipped";

// The instance numbers this run holds, given back when it ends.
class CInstanceClaims {
public:
    CInstanceClaims() = default;
    ~CInstanceClaims()
    {
        for (HANDLE claim : m_claims)
            ReleaseInstance(claim);
    }
    CInstanceClaims(const CInstanceClaims&) = delete;
    CInstanceClaims& operator=(const CInstanceClaims&) = delete;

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

struct Unit {
    FoundUnit found;
    std::unique_ptr<CUpdateRecord> record;
    std::unique_ptr<CUnitSession> session;
    Clock::time_point start;
    std::optional<Clock::time_point> end;
};

void NoteSkipped(std::FILE* out, const Discovery& found)
{
    for (const int n : found.held)
        std::fprintf(out, "unit %d: instance %d is held by a running copy of the updater; skipped\n", n, n);
    for (const int n : found.inputOnly)
        std::fprintf(out, "unit %d: only its MIDI IN port was found; skipped\n", n);
    for (const int n : found.outputOnly)
        std::fprintf(out, "unit %d: only its MIDI OUT port was found; skipped\n", n);
}

// One record a unit: DIR/unit-N.jsonl when a folder is named, and false, having
// said why, when any cannot be written; otherwise a file of the state folder,
// whose failure costs that record alone.
bool OpenRecords(const std::optional<std::string>& folder, std::vector<Unit>& units)
{
    if (folder) {
        std::error_code error;
        std::filesystem::create_directories(*folder, error);
        if (error || !std::filesystem::is_directory(*folder)) {
            std::fprintf(stderr, "Cannot write the records to the folder \"%s\": %s\n",
                         PrintableName(*folder).c_str(), error ? error.message().c_str() : "not a folder");
            return false;
        }
    }
    for (Unit& unit : units) {
        std::optional<std::string> path;
        if (folder)
            path = (std::filesystem::path(*folder) / ("unit-" + std::to_string(unit.found.instance) + ".jsonl"))
                       .string();
        unit.record = std::make_unique<CUpdateRecord>();
        std::string reason;
        if (unit.record->Begin(path, reason))
            continue;
        if (path) {
            std::fprintf(stderr, "Cannot write the record to \"%s\": %s\n", PrintableName(*path).c_str(),
                         reason.c_str());
            return false;
        }
        std::fprintf(stderr, "unit %d: no record of this update is kept: %s\n", unit.found.instance,
                     PrintableName(reason).c_str());
    }
    return true;
}

// Starts the unit's update; false when it could not start (its error is on the board).
bool StartUnit(Unit& unit, const CliOptions& options, CUnitBoard& board)
{
    const bool paced = options.paced;
    CUnitSession& session = *unit.session;
    session.SetUpdateOptions(UpdateOptions{options.verify});
    unit.start = Clock::now();
    if (!paced && !session.StartAnswersOnArrival()) {
        board.Note("unit " + std::to_string(unit.found.instance) +
                   ": the thread that takes answers on arrival could not be started");
        return false;
    }
    session.SetMessageTap(unit.record.get());
    if (session.StartPolling() == 0) {
        board.Note("unit " + std::to_string(unit.found.instance) + ": the periodic timer could not be started");
        return false;
    }
    // Refused ports show their error box through the session. The ports are
    // opened here, one unit after another, so the last open is this unit's.
    const ExecuteResult result = session.Execute(unit.found.output, unit.found.input);
    if (result == ExecuteResult::OutputFailed || result == ExecuteResult::InputFailed) {
        if (const std::string hint = HeldPortHint(winmm::LastOpenFoundDeviceHeld()); !hint.empty())
            board.Note("unit " + std::to_string(unit.found.instance) + ": " + hint);
    }
    return result == ExecuteResult::Started;
}

// The --check of every unit: each unit's findings, or one JSON document.
// 0 when an update would start on every unit, 2 when only the stand-in rule
// keeps it from some, 1 when anything else does.
int ReportChecks(std::vector<Unit>& units, const std::vector<int>& held, bool json, bool closed, std::FILE* progress)
{
    int status = EXIT_COMPLETED;
    std::string document = "{\"units\":[";
    for (std::size_t i = 0; i < units.size(); ++i) {
        Unit& unit = units[i];
        const std::optional<UnitCheck> check = unit.session->LastCheck();
        const int errorText = check && check->errorText != 0 ? check->errorText : unit.session->LastError();
        unit.session.reset();
        const std::string error = errorText != 0 ? LoadWindowText(static_cast<unsigned>(errorText)) : "";
        if (unit.record && !unit.record->Finish(closed ? "interrupted" : "checked", errorText))
            std::fprintf(stderr, "unit %d: the record could not be written completely.\n", unit.found.instance);
        const UnitCheck found = check.value_or(UnitCheck{});
        const int unitStatus = check ? CheckExitStatus(found) : EXIT_UPDATE_FAILED;
        if (unitStatus == EXIT_UPDATE_FAILED || status == EXIT_COMPLETED)
            status = unitStatus;
        std::fprintf(progress, "\nunit %d (MIDI IN %s, MIDI OUT %s):\n%s", unit.found.instance,
                     PrintableName(unit.found.inputName).c_str(), PrintableName(unit.found.outputName).c_str(),
                     CheckText(found, error).c_str());
        document += i == 0 ? "{" : ",{";
        document += "\"unit\":";
        document += std::to_string(unit.found.instance);
        document += ",\"in\":";
        record::AppendJsonString(document, unit.found.inputName);
        document += ",\"out\":";
        record::AppendJsonString(document, unit.found.outputName);
        document += ",\"check\":";
        document += CheckJson(found, error);
        document += '}';
    }
    document += "],\"held\":[";
    for (std::size_t i = 0; i < held.size(); ++i) {
        if (i != 0)
            document += ',';
        document += std::to_string(held[i]);
    }
    document += "]}\n";
    std::fflush(progress);
    if (json) {
        std::fputs(document.c_str(), stdout);
        std::fflush(stdout);
    }
    return closed ? EXIT_INTERRUPTED : status;
}

// The terminal's width in columns; 0 when it does not say.
std::size_t TerminalColumns(std::FILE* stream)
{
    winsize size{};
    if (ioctl(fileno(stream), TIOCGWINSZ, &size) != 0)
        return 0;
    return size.ws_col;
}

} // namespace

int RunAllUnits(const CliOptions& options, const volatile std::sig_atomic_t& interrupted)
{
    // With --json, standard output carries the document alone.
    std::FILE* progress = options.json ? stderr : stdout;
    const bool interactive = isatty(fileno(progress)) == 1;

    CInstanceClaims claims;
    const std::vector<std::string> inputs = InputPortNames();
    const std::vector<std::string> outputs = OutputPortNames();
    const Discovery found =
        DiscoverUnits(inputs, outputs, MAX_INSTANCE, [&claims](int n) { return claims.Claim(n); });
    NoteSkipped(progress, found);
    if (found.units.empty()) {
        std::fprintf(progress, "No unit was found to update (see --list).\n");
        if (inputs.empty() || outputs.empty())
            std::fputs(NoPortReport().c_str(), progress);
        if (options.json)
            std::fputs(SummaryJson({}, found.held).c_str(), stdout);
        return EXIT_USAGE;
    }

    std::vector<Unit> units;
    for (const FoundUnit& unit : found.units)
        units.push_back(Unit{unit, nullptr, nullptr, {}, std::nullopt});
    // Opened before anything goes to any unit, so no run is left without its record.
    if (!OpenRecords(options.recordPath, units))
        return EXIT_USAGE;

    std::vector<UnitView> views;
    for (const Unit& unit : units) {
        UnitView view;
        view.instance = unit.found.instance;
        view.port = unit.found.outputName;
        views.push_back(view);
    }
    CUnitBoard board(progress, interactive, std::move(views), interactive ? TerminalColumns(progress) : 0);
    for (std::size_t i = 0; i < units.size(); ++i) {
        const Unit& unit = units[i];
        board.Note("unit " + std::to_string(unit.found.instance) + ": MIDI IN " +
                   PrintableName(unit.found.inputName) + ", MIDI OUT " + PrintableName(unit.found.outputName));
    }
    const CPortSession::WorkerBody body = options.check ? &RunCheckInRealTime : &CPortSession::RunUpdateInRealTime;
    for (std::size_t i = 0; i < units.size(); ++i) {
        units[i].session = std::make_unique<CUnitSession>(board, i, body);
        if (!StartUnit(units[i], options, board))
            units[i].end = Clock::now();
    }

    bool closed = false;
    for (;;) {
        if (interrupted != 0 && !closed) {
            // As the window's close does, for every unit at once.
            for (Unit& unit : units)
                unit.session->CloseSession();
            closed = true;
            board.Note("Interrupted: every session is closed.");
        }
        bool running = false;
        for (Unit& unit : units) {
            if (unit.end)
                continue;
            if (unit.session->WaitForWorker(0ms))
                unit.end = Clock::now();
            else
                running = true;
        }
        board.Draw();
        if (!running)
            break;
        std::this_thread::sleep_for(LOOK_PERIOD);
    }
    board.Finish();
    if (options.check)
        return ReportChecks(units, found.held, options.json, closed, progress);

    std::vector<UnitResult> results;
    std::vector<std::string> guidance;
    for (Unit& unit : units) {
        const std::optional<UpdateOutcome> outcome = unit.session->LastOutcome();
        const int errorText = outcome && outcome->errorText != 0 ? outcome->errorText : unit.session->LastError();
        // Ports and timer stop here, before the record they write to is closed.
        unit.session.reset();
        UnitResult result;
        result.instance = unit.found.instance;
        result.input = unit.found.inputName;
        result.output = unit.found.outputName;
        result.outcome = OutcomeName(outcome, closed);
        // Stopped before anything was erased: the stand-in images may not go to this unit.
        if (outcome && RefusedForStandInImages(*outcome))
            result.outcome = SKIPPED_FOR_STAND_IN;
        result.error = errorText != 0 ? LoadWindowText(static_cast<unsigned>(errorText)) : std::string();
        result.seconds = std::chrono::duration<double>(unit.end.value_or(Clock::now()) - unit.start).count();
        const std::optional<record::OutcomeProof> proof = outcome ? std::optional(ProofOf(*outcome)) : std::nullopt;
        if (!unit.record->Finish(result.outcome, errorText, proof ? &*proof : nullptr))
            std::fprintf(stderr, "unit %d: the record could not be written completely.\n", result.instance);
        if (outcome && (result.outcome == "failed" || result.outcome == SKIPPED_FOR_STAND_IN)) {
            const std::string text = FailureBoxText("", FailureGuidance(*outcome), unit.record->Path());
            if (!text.empty())
                guidance.push_back("unit " + std::to_string(result.instance) + ": " + text);
        }
        results.push_back(std::move(result));
    }

    std::fprintf(progress, "\n%s", SummaryTable(results).c_str());
    for (const UnitResult& result : results) {
        if (result.outcome == SKIPPED_FOR_STAND_IN)
            std::fprintf(progress, "unit %d skipped: it is not the simulated unit, and this build carries stand-in "
                                   "firmware images. Nothing on it was erased or written.\n",
                         result.instance);
    }
    for (const std::string& text : guidance)
        std::fprintf(progress, "\n%s\n", text.c_str());
    std::fflush(progress);
    if (options.json) {
        std::fputs(SummaryJson(results, found.held).c_str(), stdout);
        std::fflush(stdout);
    }
    if (closed)
        return EXIT_INTERRUPTED;
    if (AllCompleted(results))
        return EXIT_COMPLETED;
    const bool onlySkipped = std::all_of(results.begin(), results.end(), [](const UnitResult& r) {
        return r.outcome == "completed" || r.outcome == SKIPPED_FOR_STAND_IN;
    });
    return onlySkipped ? EXIT_USAGE : EXIT_UPDATE_FAILED;
}

} // namespace dravo::cli
