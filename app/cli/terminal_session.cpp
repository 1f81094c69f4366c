/*
 * Implements the terminal front ends that a port session's worker thread calls. CCliSession keeps
 * the last error id under its own mutex. CTerminalSession keeps the step, status and progress
 * under m_mutex and redraws after each change. On a terminal the one line is rewritten in place
 * and left open; elsewhere a line is printed only when the step or status text changes. An open
 * line is ended before an error, before a new step, and by FinishOutput.
 */
#include "app/cli/terminal_session.h"

#include "app/cli/progress_line.h"
#include "res/resource.h"
#include "update/resource_lookup.h"

namespace dravo::cli {

void CCliSession::EnableExecute(bool)
{
    // No button: one update per unit and run.
}

int CCliSession::LastError() const
{
    std::lock_guard lock(m_errorMutex);
    return m_lastError;
}

void CCliSession::KeepError(int textId)
{
    std::lock_guard lock(m_errorMutex);
    m_lastError = textId;
}

CTerminalSession::CTerminalSession(std::FILE* out, std::FILE* err, bool interactive, WorkerBody body)
    : m_out(out)
    , m_err(err)
    , m_interactive(interactive)
    , m_ports(*this, body)
{
}

void CTerminalSession::ShowStep(const char* text)
{
    std::lock_guard lock(m_mutex);
    // The texts are compared as strings, so the same step sent again neither starts a new line nor
    // prints a duplicate.
    const bool changed = m_step != text;
    if (changed && m_lineOpen) {
        // Each step keeps a line of its own on the terminal.
        std::fputc('\n', m_out);
        m_lineOpen = false;
    }
    m_step = text;
    DrawLocked(changed, false);
}

void CTerminalSession::ShowStatus(const char* text)
{
    std::lock_guard lock(m_mutex);
    const bool changed = m_status != text;
    m_status = text;
    DrawLocked(false, changed);
}

void CTerminalSession::SetProgressRange(std::int32_t low, std::int32_t high)
{
    std::lock_guard lock(m_mutex);
    m_low = low;
    m_high = high;
    DrawLocked(false, false);
}

void CTerminalSession::SetProgress(std::int32_t position)
{
    std::lock_guard lock(m_mutex);
    m_position = position;
    DrawLocked(false, false);
}

void CTerminalSession::ShowError(int textId)
{
    const std::string caption = LoadWindowText(IDS_ERROR_CAPTION);
    const std::string text = LoadWindowText(static_cast<unsigned>(textId));
    std::lock_guard lock(m_mutex);
    if (m_lineOpen) {
        std::fputc('\n', m_out);
        m_lineOpen = false;
    }
    // The output stream is flushed before the error is written, so the error appears after the
    // progress line when both streams go to one terminal.
    std::fflush(m_out);
    std::fprintf(m_err, "%s: %s\n", caption.c_str(), text.c_str());
    std::fflush(m_err);
    // Each error is kept twice: every id goes into m_errors for Errors, and the latest goes
    // through KeepError for LastError.
    m_errors.push_back(textId);
    KeepError(textId);
}

void CTerminalSession::FinishOutput()
{
    std::lock_guard lock(m_mutex);
    if (m_lineOpen) {
        std::fputc('\n', m_out);
        m_lineOpen = false;
    }
    std::fflush(m_out);
}

bool CTerminalSession::Completed() const
{
    // Reads the port session's outcome, not the drawn state; when there is no outcome yet, the
    // result is not completed.
    const std::optional<UpdateOutcome> outcome = m_ports.LastOutcome();
    return outcome && outcome->result == UpdateResult::Completed;
}

std::vector<int> CTerminalSession::Errors() const
{
    std::lock_guard lock(m_mutex);
    return m_errors;
}

// The caller must hold m_mutex.
void CTerminalSession::DrawLocked(bool stepChanged, bool statusChanged)
{
    const std::string line = ProgressLine(m_step, ProgressBar(m_low, m_high, m_position), m_status);
    if (m_interactive) {
        // Back to the line's start, draw, clear what an older, longer line left.
        std::fprintf(m_out, "\r%s\x1b[K", line.c_str());
        m_lineOpen = true;
        std::fflush(m_out);
    } else if (stepChanged || statusChanged) {
        std::fprintf(m_out, "%s\n", line.c_str());
        std::fflush(m_out);
    }
}

} // namespace dravo::cli
