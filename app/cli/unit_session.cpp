/*
 * Each display call of one unit's port session is sent to that unit's line on the shared board,
 * tagged with the line number it was made with; ShowError first keeps the text id, then draws the
 * loaded text.
 */
#include "app/cli/unit_session.h"

#include "update/resource_lookup.h"

namespace dravo::cli {

CUnitSession::CUnitSession(CUnitBoard& board, std::size_t line, WorkerBody body)
    : m_board(board)
    , m_line(line)
    , m_ports(*this, body)
{
}

void CUnitSession::ShowStep(const char* text)
{
    m_board.ShowStep(m_line, text);
}
void CUnitSession::ShowStatus(const char* text)
{
    m_board.ShowStatus(m_line, text);
}
void CUnitSession::SetProgressRange(std::int32_t low, std::int32_t high)
{
    m_board.SetProgressRange(m_line, low, high);
}
void CUnitSession::SetProgress(std::int32_t position)
{
    m_board.SetProgress(m_line, position);
}

void CUnitSession::ShowError(int textId)
{
    KeepError(textId);
    m_board.ShowError(m_line, LoadWindowText(static_cast<unsigned>(textId)));
}

} // namespace dravo::cli
