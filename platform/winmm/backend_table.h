// The backends of the Linux build, one row each, in their default order: a
// row's place is the place of its devices in the device ids. The environment
// variable UPDATER_MIDI_BACKENDS, a comma list of row names, chooses others;
// unknown names are skipped, so "none" lists no device at all.
#pragma once

#include "platform/winmm/emulation/backend.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace dravo::winmm {

struct BackendRow {
    std::string_view name;     // its word in UPDATER_MIDI_BACKENDS
    IBackend& (*get)();        // the backend, made on first use
    std::string (*describe)(); // what it sees now, one line, for a user who found no port
};

std::span<const BackendRow> BackendTable();

// The rows `list` names, in its order.
std::vector<const BackendRow*> BackendsFromList(std::string_view list);
// The rows UPDATER_MIDI_BACKENDS names; every row, in order, when it is not set.
std::vector<const BackendRow*> ChosenBackends();

// The line of each chosen backend; a line that says so when none is chosen.
std::vector<std::string> BackendReport();

} // namespace dravo::winmm
