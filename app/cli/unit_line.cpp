/*
 * Draws the per-unit lines of an --all run. UnitLine formats one unit, FitLine trims the line to
 * the terminal width, and CUnitBoard holds every unit's view under one mutex. Worker updates
 * change a view and set m_changed. On a terminal nothing is printed until Draw or Finish, which
 * move the cursor up over the block and rewrite it. Without a terminal, step and status changes
 * print at once. Note places a line above the block by erasing the block and drawing it again
 * below the note.
 */
#include "app/cli/unit_line.h"

#include "app/cli/port_choice.h"
#include "app/cli/progress_line.h"

#include <algorithm>

namespace dravo::cli {

std::string UnitLine(const UnitView& view, std::size_t portWidth)
{
    std::string line = "unit " + std::to_string(view.instance);
    // One extra space for single-digit numbers keeps units 1 to 99 aligned.
    if (view.instance < 10)
        line += ' ';
    line += "  ";
    const std::string port = PrintableName(view.port);
    line += port;
    // Pads to portWidth plus two spaces; the min avoids underflow when the name is wider.
    line.append(portWidth - std::min(portWidth, port.size()) + 2, ' ');
    line += ProgressLine(PrintableName(view.step), ProgressBar(view.low, view.high, view.position),
                         PrintableName(view.status));
    // Trailing spaces are trimmed, for example those an empty status leaves.
    while (!line.empty() && line.back() == ' ')
        line.pop_back();
    return line;
}

std::string FitLine(std::string line, std::size_t columns)
{
    // A line shorter than columns is kept; a line of exactly columns bytes is cut too.
    if (columns == 0 || line.size() < columns)
        return line;
    // The last column stays free: a terminal may wrap a line that fills it.
    std::size_t cut = columns - 1;
    // Continuation bytes have 10 in their top two bits, so stepping back over them cuts before a
    // lead byte. Example: with columns 10 and a two-byte character at bytes 8 and 9, cut goes from
    // 9 to 8.
    while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80)
        --cut;
    line.resize(cut);
    return line;
}

CUnitBoard::CUnitBoard(std::FILE* out, bool interactive, std::vector<UnitView> units, std::size_t columns)
    : m_out(out)
    , m_interactive(interactive)
    , m_units(std::move(units))
    , m_columns(columns)
{
    // PrintableName keeps the length, so this matches the width UnitLine prints.
    for (const UnitView& unit : m_units)
        m_portWidth = std::max(m_portWidth, PrintableName(unit.port).size());
}

void CUnitBoard::ShowStep(std::size_t unit, const char* text)
{
    std::lock_guard lock(m_mutex);
    // Out-of-range indexes are ignored, and an unchanged text sets nothing, so a log gets no
    // repeated line.
    if (unit >= m_units.size() || m_units[unit].step == text)
        return;
    m_units[unit].step = text;
    m_changed = true;
    PrintLocked(unit);
}

void CUnitBoard::ShowStatus(std::size_t unit, const char* text)
{
    std::lock_guard lock(m_mutex);
    if (unit >= m_units.size() || m_units[unit].status == text)
        return;
    m_units[unit].status = text;
    m_changed = true;
    PrintLocked(unit);
}

void CUnitBoard::SetProgressRange(std::size_t unit, std::int32_t low, std::int32_t high)
{
    std::lock_guard lock(m_mutex);
    if (unit >= m_units.size())
        return;
    m_units[unit].low = low;
    m_units[unit].high = high;
    // Progress never prints on its own; without a terminal, only step and status changes produce
    // lines.
    m_changed = true;
}

void CUnitBoard::SetProgress(std::size_t unit, std::int32_t position)
{
    std::lock_guard lock(m_mutex);
    if (unit >= m_units.size())
        return;
    m_units[unit].position = position;
    m_changed = true;
}

void CUnitBoard::ShowError(std::size_t unit, const std::string& text)
{
    std::lock_guard lock(m_mutex);
    if (unit >= m_units.size())
        return;
    if (m_interactive) {
        // On a terminal the error replaces the status and appears at the next Draw; UnitLine makes
        // the text printable.
        m_units[unit].status = "Error: " + text;
        m_changed = true;
        return;
    }
    // Without a terminal the error is printed at once, tagged with the unit's number, apart from
    // its step lines.
    std::fprintf(m_out, "unit %d  Error: %s\n", m_units[unit].instance, PrintableName(text).c_str());
    std::fflush(m_out);
}

void CUnitBoard::Note(const std::string& text)
{
    std::lock_guard lock(m_mutex);
    if (m_interactive && m_drawn) {
        // Above the unit lines, which are drawn again below it.
        std::fprintf(m_out, "\x1b[%zuA\r\x1b[J", m_units.size());
        m_drawn = false;
        m_changed = true;
    }
    std::fprintf(m_out, "%s\n", text.c_str());
    // m_drawn was cleared, so DrawLocked draws the block fresh below the note without moving up
    // first.
    if (m_interactive)
        DrawLocked();
    std::fflush(m_out);
}

void CUnitBoard::Draw()
{
    std::lock_guard lock(m_mutex);
    if (m_interactive && m_changed)
        DrawLocked();
}

void CUnitBoard::Finish()
{
    std::lock_guard lock(m_mutex);
    // Draws even when nothing changed, which leaves the cursor below the last line.
    if (m_interactive)
        DrawLocked();
    std::fflush(m_out);
}

void CUnitBoard::PrintLocked(std::size_t unit)
{
    if (m_interactive)
        return;
    std::fprintf(m_out, "%s\n", UnitLine(m_units[unit], m_portWidth).c_str());
    std::fflush(m_out);
}

void CUnitBoard::DrawLocked()
{
    // After a draw the cursor rests below the block, so it moves up by the unit count before
    // rewriting.
    if (m_drawn && !m_units.empty())
        std::fprintf(m_out, "\x1b[%zuA", m_units.size());
    for (const UnitView& unit : m_units)
        std::fprintf(m_out, "\r%s\x1b[K\n", FitLine(UnitLine(unit, m_portWidth), m_columns).c_str());
    std::fflush(m_out);
    m_drawn = true;
    m_changed = false;
}

} // namespace dravo::cli
