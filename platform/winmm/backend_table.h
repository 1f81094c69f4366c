// The backends of the Linux build: by default ALSA rawmidi and then JACK. The
// environment variable UPDATER_MIDI_BACKENDS, a comma list of "alsa" and "jack",
// chooses others; unknown names are skipped, so "none" lists no device at all.
#pragma once

#include "platform/winmm/emulation/backend.h"

#include <string_view>
#include <vector>

namespace dravo::winmm {

std::vector<IBackend*> BackendsFromList(std::string_view list);

} // namespace dravo::winmm
