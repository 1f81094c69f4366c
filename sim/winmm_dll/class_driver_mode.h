// The stand-in's output as the USB-MIDI class driver behaves, when
// LUMORA_SIM_CLASS_DRIVER is set: midiOutLongMsg returns only once the message
// is out at a set rate, and a unit can stop taking data. Platform-free.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace dravo::simdll {

inline constexpr const char* CLASS_DRIVER_VARIABLE = "LUMORA_SIM_CLASS_DRIVER";
// A named event the stand-in sets when the unit stalls, so that a test can
// act while the send is held.
inline constexpr const char* STALLED_EVENT_NAME = "lumora-sim-stalled";

struct ClassDriverMode {
    std::uint32_t bytesPerSecond = 0;
    // From this long message on (1: the first) the unit takes no more data,
    // until a reset ends the transfer; 0: never.
    std::uint32_t stallAt = 0;
};

// "RATE" or "RATE,stall-at=N", RATE in bytes per second (at least 1);
// nullopt for anything else.
std::optional<ClassDriverMode> ParseClassDriverMode(std::string_view text);

} // namespace dravo::simdll
