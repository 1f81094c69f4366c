// The port session of one unit in an `--all` run: its display operations draw
// that unit's line on the shared board.
#pragma once

#include "app/cli/terminal_session.h"
#include "app/cli/unit_line.h"

#include <cstddef>

namespace dravo::cli {

class CUnitSession final : public CCliSession {
public:
    // `body`: the update, or CPortSession::RunCheckInRealTime for --check.
    CUnitSession(CUnitBoard& board, std::size_t line, WorkerBody body = &CPortSession::RunUpdateInRealTime);

    CPortSession& Ports() override { return m_ports; }

    void ShowStep(const char* text) override;
    void ShowStatus(const char* text) override;
    void SetProgressRange(std::int32_t low, std::int32_t high) override;
    void SetProgress(std::int32_t position) override;
    // The text goes to the board and is kept; returns at once.
    void ShowError(int textId) override;

private:
    CUnitBoard& m_board;
    std::size_t m_line;
    CPortSession m_ports;
};

} // namespace dravo::cli
