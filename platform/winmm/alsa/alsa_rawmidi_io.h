#pragma once

#include "platform/winmm/alsa/rawmidi_io.h"

#include <alsa/asoundlib.h>

namespace dravo::winmm {

// A rawmidi handle opened with SND_RAWMIDI_NONBLOCK; closed with the object.
std::unique_ptr<IRawMidiIo> MakeAlsaRawMidiIo(snd_rawmidi_t* handle);

} // namespace dravo::winmm
