#include "app/cli/held_port_hint.h"

namespace dravo::cli {

std::string HeldPortHint(bool deviceHeld)
{
    if (!deviceHeld)
        return {};
    // An ALSA rawmidi device takes one program at a time; a desktop's PipeWire
    // keeps it open for its MIDI bridge and offers it as a JACK port instead.
    return "The port is held by another program: close that program and try again "
           "(on a PipeWire desktop, choose the unit's JACK port instead; see --list).";
}

} // namespace dravo::cli
