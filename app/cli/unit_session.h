// The port session of one unit in an `--all` run: its display operations draw
// that unit's line on the shared board.
#pragma once

#include "app/cli/unit_line.h"
#include "app/session/check_slot.h"
#include "app/session/port_session.h"

#include <cstddef>
#include <mutex>

namespace dravo::cli {

class CUnitSession final : public CPortSession, public CCheckSlot {
public:
    // `body`: the update, or RunCheckInRealTime for --check.
    CUnitSession(CUnitBoard& board, std::size_t line, WorkerBody body = &RunUpdateInRealTime);
    ~CUnitSession() override;

    void ShowStep(const char* text) override;
    void ShowStatus(const char* text) override;
    void SetProgressRange(std::int32_t low, std::int32_t high) override;
    void SetProgress(std::int32_t position) override;
    // The text goes to the board and is kept; returns at once.
    void ShowError(int textId) override;
    void ReturnToIdle() override;
    void EnableExecute(bool on) override;

    // The text id of the last error box; 0 when none was shown.
    int LastError() const;

private:
    CUnitBoard& m_board;
    std::size_t m_line;
    mutable std::mutex m_mutex;
    int m_lastError = 0;
};

} // namespace dravo::cli
