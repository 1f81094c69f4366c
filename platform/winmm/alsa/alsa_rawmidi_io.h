#pragma once

#include "platform/winmm/alsa/rawmidi_io.h"

#include <alsa/asoundlib.h>

#include <sys/types.h>

namespace dravo::winmm {

enum class RawMidiStream { Input, Output };

// The alsa-lib calls a rawmidi handle is used with, as a table, so tests can stand
// in for alsa-lib and see which calls a handle gets. The last three are ours: a few
// alsa-lib calls each, with the parameter and status objects they need.
struct AlsaRawMidiCalls {
    ssize_t (*read)(snd_rawmidi_t* handle, void* bytes, size_t size);
    ssize_t (*write)(snd_rawmidi_t* handle, const void* bytes, size_t size);
    int (*pollDescriptorsCount)(snd_rawmidi_t* handle);
    int (*pollDescriptors)(snd_rawmidi_t* handle, pollfd* fds, unsigned space);
    int (*drop)(snd_rawmidi_t* handle);
    int (*close)(snd_rawmidi_t* handle);
    // Sets the kernel's buffer size and switches Active Sensing at close off.
    int (*setParams)(snd_rawmidi_t* handle, size_t bufferBytes);
    // The kernel's buffer size, 0 when it cannot be read.
    size_t (*bufferSize)(snd_rawmidi_t* handle);
    // Output: the room left in the kernel's buffer; < 0 (-errno) when the device is gone.
    int (*room)(snd_rawmidi_t* handle, size_t& bytes);
};

const AlsaRawMidiCalls& AlsaLibRawMidiCalls();

// A rawmidi handle of one stream, opened with SND_RAWMIDI_NONBLOCK; closed with the object.
std::unique_ptr<IRawMidiIo> MakeAlsaRawMidiIo(snd_rawmidi_t* handle, RawMidiStream stream,
                                              const AlsaRawMidiCalls& calls = AlsaLibRawMidiCalls());

} // namespace dravo::winmm
