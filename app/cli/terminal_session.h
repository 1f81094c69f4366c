// The terminal front end: the shared port session with display operations
// that draw the step counter, a text progress bar and the status line, and
// print every error box's text to the error stream.
#pragma once

#include "app/session/check_slot.h"
#include "app/session/port_session.h"

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

namespace dravo::cli {

class CTerminalSession final : public CPortSession, public CCheckSlot {
public:
    // `interactive`: `out` is a terminal, so the line is redrawn in place;
    // otherwise a line is printed whenever the step or the status changes.
    // `body`: the update, or RunCheckInRealTime for --check.
    CTerminalSession(std::FILE* out, std::FILE* err, bool interactive, WorkerBody body = &RunUpdateInRealTime);
    ~CTerminalSession() override;

    void ShowStep(const char* text) override;
    void ShowStatus(const char* text) override;
    void SetProgressRange(std::int32_t low, std::int32_t high) override;
    void SetProgress(std::int32_t position) override;
    // Prints "Error: <text>" and returns at once: nobody is there to press OK.
    void ShowError(int textId) override;
    void ReturnToIdle() override;
    void EnableExecute(bool on) override;

    // Ends the drawn line; call once the worker has ended.
    void FinishOutput();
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
};

} // namespace dravo::cli
