// The terminal front end's port sessions: what a unit's session has in common
// however it shows the update, and the session of a run of one unit, whose
// display operations draw the step counter, a text progress bar and the status
// line, and print every error box's text to the error stream.
#pragma once

#include "app/session/check_slot.h"
#include "app/session/port_session.h"

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

namespace dravo::cli {

// A unit's front end on the terminal. Each kind owns its port session, as
// its last member: the worker, which calls the display operations, ends first.
class CCliSession : public ISessionFront {
public:
    using WorkerBody = CPortSession::WorkerBody;

    virtual CPortSession& Ports() = 0;

    // Nobody is there to press OK: back to idle at once.
    void ReturnToIdle() override {}
    void EnableExecute(bool on) override;

    // Ends what the session drew; called once the worker has ended.
    virtual void FinishOutput() {}
    // The text id of the last error box; 0 when none was shown.
    int LastError() const;

protected:
    void KeepError(int textId);

private:
    mutable std::mutex m_errorMutex;
    int m_lastError = 0;
};

class CTerminalSession final : public CCliSession {
public:
    // `interactive`: `out` is a terminal, so the line is redrawn in place;
    // otherwise a line is printed whenever the step or the status changes.
    // `body`: the update, or CPortSession::RunCheckInRealTime for --check.
    CTerminalSession(std::FILE* out, std::FILE* err, bool interactive,
                     WorkerBody body = &CPortSession::RunUpdateInRealTime);

    CPortSession& Ports() override { return m_ports; }

    void ShowStep(const char* text) override;
    void ShowStatus(const char* text) override;
    void SetProgressRange(std::int32_t low, std::int32_t high) override;
    void SetProgress(std::int32_t position) override;
    // Prints "Error: <text>" and returns at once: nobody is there to press OK.
    void ShowError(int textId) override;

    // Ends the drawn line.
    void FinishOutput() override;
    // The update's outcome says it completed: every message answered as it must be.
    bool Completed() const;
    std::vector<int> Errors() const;

private:
    void DrawLocked(bool stepChanged, bool statusChanged);

    std::FILE* m_out;
    std::FILE* m_err;
    bool m_interactive;
    mutable std::mutex m_mutex;
    std::string m_step;
    std::string m_status;
    std::int32_t m_low = 0;
    std::int32_t m_high = 100;
    std::int32_t m_position = 0;
    bool m_lineOpen = false; // an interactive line is drawn and not yet ended
    std::vector<int> m_errors;
    CPortSession m_ports;
};

} // namespace dravo::cli
