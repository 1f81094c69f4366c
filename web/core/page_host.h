// What the C++ side of the page asks of the page's script: the MIDI output,
// the clock, the wake-up of a waiting worker and the controls of the window.
// The script gives these as functions of the module's `host` object.
#pragma once

#include <cstdint>

namespace dravo::web {

// 0 when MIDI OUT took the message, -1 otherwise.
int HostSend(const std::uint8_t* message, std::uint32_t length);
// Milliseconds on the page's clock.
double HostNow();
// Suspends the caller until the page's tick after `milliseconds`, a MIDI
// arrival or a close, whichever comes first.
void HostWait(std::uint32_t milliseconds);
// Ends a HostWait early: something the worker waits for has happened.
void HostWake();

void HostShowStep(const char* text);
void HostShowStatus(const char* text);
void HostSetProgressRange(std::int32_t low, std::int32_t high);
void HostSetProgress(std::int32_t position);
// Suspends the caller until the user has closed the error box.
void HostShowError(int textId, const char* text, const char* guidance);
void HostReturnToIdle();
void HostEnableExecute(bool on);

} // namespace dravo::web
