// One unit's update or check from the terminal, the same for the one unit of a
// run and for each unit of --all: the record opened before anything goes to the
// unit, the session started, the wait an interrupt cuts short and, once the
// worker has ended, how it ended in the record and what a person needs to know
// after a failure.
#pragma once

#include "app/cli/cli_options.h"
#include "app/cli/terminal_session.h"
#include "app/session/update_record.h"
#include "cmdline/exit_status.h"
#include "update/unit_check.h"
#include "update/update_outcome.h"

#include <chrono>
#include <csignal>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace dravo::cli {

using cmdline::EXIT_COMPLETED;
using cmdline::EXIT_FAILED;
using cmdline::EXIT_INTERRUPTED;
using cmdline::EXIT_USAGE;

// The worker body the options ask for: the update, or the unit check.
CPortSession::WorkerBody UnitWork(const CliOptions& options);

// How a unit's run ended.
struct UnitEnd {
    std::optional<UpdateOutcome> outcome; // the update's, when one ran to an outcome
    std::optional<UnitCheck> check;       // --check's findings, when the check ran
    int errorText = 0;                    // the outcome's or the check's, else the last error box; 0: none
    double seconds = 0;                   // from the start until the worker ended
    // After an update that did not complete: what the unit probably holds, what
    // to do and where the record is. Empty otherwise.
    std::string guidance;
    // After an update that completed: whether its flash was read back.
    std::string proof;
    int status = EXIT_COMPLETED; // this unit's part of the exit status
};

class CUnitRun {
public:
    using Note = std::function<void(const std::string& line)>;

    // `label`: empty for a run of one unit, "unit N: " before each line about
    // unit N of several. `note`: where lines go while the unit runs.
    CUnitRun(std::string label, Note note);

    // Opens the record at `path`, or in the state folder without one. False,
    // having said why, when the named file cannot be written; the state
    // folder's failure costs this record alone.
    bool OpenRecord(const std::optional<std::string>& path);
    // Starts the update (or the check) through the given ports on `session`,
    // made with UnitWork(options). False, having said why, when it did not start.
    bool Start(std::unique_ptr<CCliSession> session, const CliOptions& options, std::int32_t output,
               std::int32_t input);
    // True once the worker has ended, or none was started; waits at most `limit`.
    bool WaitForEnd(std::chrono::milliseconds limit);
    // As the window's close does: the worker ends at its next status check.
    void Close();
    // Once WaitForEnd said so: stops the session, writes the record's last line
    // and says how the run ended. `closed`: Close ended it.
    UnitEnd Finish(bool closed);

private:
    using Clock = std::chrono::steady_clock;

    // `words` as a line about this unit.
    std::string Line(std::string_view words) const;
    void FinishRecord(std::string_view ending, int errorText, const UpdateOutcome* outcome);

    std::string m_label;
    Note m_note;
    std::unique_ptr<CUpdateRecord> m_record = std::make_unique<CUpdateRecord>();
    std::unique_ptr<CCliSession> m_session; // stopped before the record it writes to is finished
    bool m_check = false;
    bool m_started = false;
    Clock::time_point m_start = Clock::now();
    std::optional<Clock::time_point> m_end;
};

// Waits until every run's worker has ended. The first interrupt closes every
// session, then calls `onClose`; `onLook` is called after each look at the
// runs, about every 50 ms. True when the sessions were closed.
bool WaitForRuns(std::span<CUnitRun> runs, const volatile std::sig_atomic_t& interrupted,
                 const std::function<void()>& onClose = {}, const std::function<void()>& onLook = {});

} // namespace dravo::cli
