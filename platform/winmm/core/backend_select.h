// Which backends serve the WinMM calls. By default ALSA and then JACK; the environment
// variable UPDATER_MIDI_BACKENDS (a comma list of alsa, jack, fake) chooses others, and
// tests set the list directly.
#pragma once

#include "platform/winmm/core/backend.h"

#include <string_view>
#include <vector>

namespace dravo::winmm {

std::vector<IBackend*> ActiveBackends();

// Replaces the list until ResetBackends(); the backends must outlive their use.
void UseBackends(std::vector<IBackend*> backends);
void ResetBackends();

// The backends named in a list like "alsa,jack"; unknown names are skipped.
std::vector<IBackend*> BackendsFromList(std::string_view list);

} // namespace dravo::winmm
