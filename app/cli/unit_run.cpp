#include "app/cli/unit_run.h"

#include "app/cli/check_report.h"
#include "app/cli/held_port_hint.h"
#include "app/cli/port_choice.h"
#include "app/session/check_slot.h"
#include "app/session/failure_text.h"
#include "app/session/guidance.h"
#include "platform/winmm/calls/last_open.h"

#include <cctype>
#include <cstdio>

namespace dravo::cli {
namespace {

using namespace std::chrono_literals;

// How often the runs are looked at: a worker ends within one 50 ms tick of its
// close, so this is what a Ctrl-C waits at most.
constexpr auto LOOK_PERIOD = 50ms;

} // namespace

CPortSession::WorkerBody UnitWork(const CliOptions& options)
{
    return options.check ? &CPortSession::RunCheckInRealTime : &CPortSession::RunUpdateInRealTime;
}

CUnitRun::CUnitRun(std::string label, Note note)
    : m_label(std::move(label))
    , m_note(std::move(note))
{
}

bool CUnitRun::OpenRecord(const std::optional<std::string>& path)
{
    std::string error;
    if (m_record->Begin(path, error))
        return true;
    if (path) {
        std::fprintf(stderr, "Cannot write the record to \"%s\": %s\n", PrintableName(*path).c_str(), error.c_str());
        return false;
    }
    std::fprintf(stderr, "%s\n", Line("no record of this update is kept: " + PrintableName(error)).c_str());
    return true;
}

bool CUnitRun::Start(std::unique_ptr<CCliSession> session, const CliOptions& options, std::int32_t output,
                     std::int32_t input)
{
    m_session = std::move(session);
    m_check = options.check;
    m_start = Clock::now();
    UpdateOptions updateOptions;
    updateOptions.verify = !options.noVerify;
    updateOptions.verifyRequired = options.verify;
    m_session->Ports().SetUpdateOptions(updateOptions);
    m_session->Ports().SetMessageTap(m_record.get());
    const char* failure = nullptr;
    if (!options.paced && !m_session->Ports().StartAnswersOnArrival())
        failure = "the thread that takes answers on arrival could not be started.";
    else if (m_session->Ports().StartPolling() == 0)
        failure = "the periodic timer could not be started.";
    if (failure != nullptr) {
        m_note(Line(failure));
        m_end = Clock::now();
        return false;
    }
    // Refused ports show their error box through the session. Units' ports are
    // opened one after another, so the last open is this unit's.
    const ExecuteResult result = m_session->Ports().Execute(output, input);
    if (result == ExecuteResult::OutputFailed || result == ExecuteResult::InputFailed) {
        if (const std::string hint = HeldPortHint(winmm::LastOpenFoundDeviceHeld()); !hint.empty())
            m_note(Line(hint));
    }
    m_started = result == ExecuteResult::Started;
    if (!m_started)
        m_end = Clock::now();
    return m_started;
}

bool CUnitRun::WaitForEnd(std::chrono::milliseconds limit)
{
    if (m_end || !m_session)
        return true;
    if (!m_session->Ports().WaitForWorker(limit))
        return false;
    m_end = Clock::now();
    return true;
}

void CUnitRun::Close()
{
    if (m_session)
        m_session->Ports().CloseSession();
}

UnitEnd CUnitRun::Finish(bool closed)
{
    UnitEnd end;
    end.seconds = std::chrono::duration<double>(m_end.value_or(Clock::now()) - m_start).count();
    int lastError = 0;
    if (m_session) {
        m_session->FinishOutput();
        if (m_check)
            end.check = m_session->Ports().CheckSlot().LastCheck();
        else
            end.outcome = m_session->Ports().LastOutcome();
        lastError = m_session->LastError();
        // Ports and timer stop here, before the record they write to is finished.
        m_session.reset();
    }
    // A check whose session never started ran nothing: it failed at its ports
    // (or its threads), as an update there would.
    if (m_check && m_started) {
        end.errorText = end.check && end.check->errorText != 0 ? end.check->errorText : lastError;
        FinishRecord(closed ? "interrupted" : "checked", end.errorText, nullptr);
        end.status = closed ? EXIT_INTERRUPTED : end.check ? CheckExitStatus(*end.check) : EXIT_FAILED;
        return end;
    }

    const std::optional<UpdateOutcome>& outcome = end.outcome;
    const bool completed = outcome && outcome->result == UpdateResult::Completed;
    end.errorText = outcome && outcome->errorText != 0 ? outcome->errorText : lastError;
    const char* ending = completed ? "completed" : closed ? "interrupted" : outcome ? RecordEnding(*outcome) : "failed";
    FinishRecord(ending, end.errorText, outcome ? &*outcome : nullptr);
    if (!completed) {
        // An update that never started ended at its ports (or at a busy session).
        const std::optional<UpdateOutcome> failed = m_started || end.errorText == 0
                                                        ? outcome
                                                        : std::optional(PortFailureOutcome(end.errorText));
        end.guidance = FailureBoxText("", failed ? FailureGuidance(*failed) : std::string(), m_record->Path());
    }
    if (completed)
        end.proof = ReadBackText(*outcome);
    if (closed)
        end.status = EXIT_INTERRUPTED;
    else if (completed)
        end.status = EXIT_COMPLETED;
    else
        end.status = outcome && RefusedForStandInImages(*outcome) ? EXIT_USAGE : EXIT_FAILED;
    return end;
}

std::string CUnitRun::Line(std::string_view words) const
{
    if (!m_label.empty())
        return m_label + std::string(words);
    // A line of its own starts as a sentence.
    std::string line(words);
    if (!line.empty())
        line[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(line[0])));
    return line;
}

void CUnitRun::FinishRecord(std::string_view ending, int errorText, const UpdateOutcome* outcome)
{
    const std::optional<record::OutcomeProof> proof = outcome ? std::optional(ProofOf(*outcome)) : std::nullopt;
    if (!m_record->Finish(ending, errorText, proof ? &*proof : nullptr))
        std::fprintf(stderr, "%s\n", Line("the record could not be written completely.").c_str());
}

bool WaitForRuns(std::span<CUnitRun> runs, const volatile std::sig_atomic_t& interrupted,
                 const std::function<void()>& onClose, const std::function<void()>& onLook)
{
    bool closed = false;
    for (;;) {
        if (interrupted != 0 && !closed) {
            for (CUnitRun& run : runs)
                run.Close();
            closed = true;
            if (onClose)
                onClose();
        }
        // The first run still at work is waited for, the others only asked.
        bool running = false;
        for (CUnitRun& run : runs) {
            if (!run.WaitForEnd(running ? 0ms : LOOK_PERIOD))
                running = true;
        }
        if (onLook)
            onLook();
        if (!running)
            return closed;
    }
}

} // namespace dravo::cli
