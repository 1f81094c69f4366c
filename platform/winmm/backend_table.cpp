/*
 * Keeps the Linux build's backends in one constant table of rows, each with a name, an accessor
 * for the backend and a probe that describes what it sees. BackendsFromList and ChosenBackends
 * turn the UPDATER_MIDI_BACKENDS setting into rows of that table. DefaultBackends maps the chosen
 * rows to backends for the WinMM calls to use. BackendReport maps the same rows to one status line
 * each. Because both go through ChosenBackends, the report always covers exactly the backends that
 * supply the device ids.
 */
#include "platform/winmm/backend_table.h"

#include "platform/winmm/alsa/alsa_backend.h"
#include "platform/winmm/backend_report.h"
#include "platform/winmm/calls/backend_select.h"
#include "platform/winmm/jack/jack_backend.h"

#include <cstdlib>

namespace dravo::winmm {
namespace {

// The captureless lambdas convert to plain function pointers, so the table stays constexpr. Each
// describe call surveys the system afresh when it runs.
constexpr BackendRow BACKENDS[] = {
    {.name = "alsa", .get = &AlsaBackend, .describe = [] { return DescribeAlsa(SurveyAlsa()); }},
    {.name = "jack", .get = &JackBackend, .describe = [] { return DescribeJack(SurveyJack()); }},
};

} // namespace

std::span<const BackendRow> BackendTable()
{
    return BACKENDS;
}

// Splits on commas and keeps known names in list order. Empty and unknown parts are skipped, and
// repeats are kept: "jack,,none,alsa,jack" yields jack, alsa, jack.
std::vector<const BackendRow*> BackendsFromList(std::string_view list)
{
    std::vector<const BackendRow*> rows;
    while (!list.empty()) {
        const std::size_t comma = list.find(',');
        const std::string_view name = list.substr(0, comma);
        for (const BackendRow& row : BACKENDS) {
            if (row.name == name) {
                rows.push_back(&row);
                break;
            }
        }
        // With no comma left the last name has been handled, so the loop ends. A trailing comma as
        // in "alsa," leaves an empty rest and also ends it.
        list = comma == std::string_view::npos ? std::string_view{} : list.substr(comma + 1);
    }
    return rows;
}

std::vector<const BackendRow*> ChosenBackends()
{
    // Being set is what counts: an empty value goes through BackendsFromList and chooses no row at
    // all.
    if (const char* list = std::getenv("UPDATER_MIDI_BACKENDS"))
        return BackendsFromList(list);
    std::vector<const BackendRow*> rows;
    for (const BackendRow& row : BACKENDS)
        rows.push_back(&row);
    return rows;
}

std::vector<IBackend*> DefaultBackends()
{
    std::vector<IBackend*> backends;
    for (const BackendRow* row : ChosenBackends())
        backends.push_back(&row->get());
    return backends;
}

std::vector<std::string> BackendReport()
{
    std::vector<std::string> lines;
    for (const BackendRow* row : ChosenBackends())
        lines.push_back(row->describe());
    // The fallback line names every row in table order; with alsa and jack the line ends in
    // "neither alsa nor jack".
    if (lines.empty()) {
        std::string names;
        for (const BackendRow& row : BACKENDS)
            names += (names.empty() ? "" : " nor ") + std::string(row.name);
        lines.push_back("No MIDI backend is chosen: UPDATER_MIDI_BACKENDS names neither " + names);
    }
    return lines;
}

} // namespace dravo::winmm
