// What the terminal front end adds when a direction has no port at all: what
// each MIDI backend saw, and what to do next.
#pragma once

#include <string>

namespace dravo::cli {

// "What the MIDI backends saw:\n  ALSA: ...\n  JACK: ...\n".
std::string NoPortReport();

} // namespace dravo::cli
