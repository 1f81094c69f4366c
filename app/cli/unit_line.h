// The lines of an `--all` run: one per unit, redrawn in place on a terminal,
// printed as plain lines a log keeps otherwise.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

namespace dravo::cli {

struct UnitView {
    int instance = 0;
    std::string port; // the unit's MIDI OUT port, as listed
    std::string step;
    std::int32_t low = 0;
    std::int32_t high = 100;
    std::int32_t position = 0;
    std::string status;
};

// "unit 2  Lumora (2)  3/9 [####......]  40% status": the port padded to
// `portWidth` so the bars of all units line up; names made printable.
std::string UnitLine(const UnitView& view, std::size_t portWidth);

// `line` cut to fewer than `columns` bytes, never inside a UTF-8 character; 0: unchanged.
std::string FitLine(std::string line, std::size_t columns);

// Everything the units' workers show, drawn to one stream. Thread safe.
class CUnitBoard {
public:
    // `interactive`: `out` is a terminal, so the lines are redrawn in place by
    // Draw; otherwise a line goes out whenever a unit's step or status changes.
    // `columns`: the terminal's width, so a redrawn line never wraps (a wrapped
    // line would throw the redraw off); 0 for no limit.
    CUnitBoard(std::FILE* out, bool interactive, std::vector<UnitView> units, std::size_t columns = 0);

    void ShowStep(std::size_t unit, const char* text);
    void ShowStatus(std::size_t unit, const char* text);
    void SetProgressRange(std::size_t unit, std::int32_t low, std::int32_t high);
    void SetProgress(std::size_t unit, std::int32_t position);
    // The error box's text: kept as the unit's status on a terminal, a line of its own otherwise.
    void ShowError(std::size_t unit, const std::string& text);
    // Note between the lines, e.g. a unit skipped or the run interrupted.
    void Note(const std::string& text);

    // On a terminal, redraws every unit's line when something changed since the last draw.
    void Draw();
    // The last picture, and the stream left on a fresh line.
    void Finish();

private:
    void PrintLocked(std::size_t unit);
    void DrawLocked();

    std::FILE* m_out;
    bool m_interactive;
    std::mutex m_mutex;
    std::vector<UnitView> m_units;
    std::size_t m_portWidth = 0;
    std::size_t m_columns;
    bool m_changed = true;
    bool m_drawn = false; // the lines are on the screen, the cursor below them
};

} // namespace dravo::cli
