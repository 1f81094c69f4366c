// Which backends serve the WinMM calls. Each build of the layer says its own default
// (DefaultBackends: ALSA and JACK on Linux, the simulated unit in the stand-in
// winmm.dll); tests set the list directly.
#pragma once

#include "platform/winmm/emulation/backend.h"

#include <vector>

namespace dravo::winmm {

std::vector<IBackend*> ActiveBackends();

// Replaces the list until ResetBackends(); the backends must outlive their use.
void UseBackends(std::vector<IBackend*> backends);
void ResetBackends();

// Defined once per build of the layer, next to its backends.
std::vector<IBackend*> DefaultBackends();

} // namespace dravo::winmm
