// What one update runs with: the window, the time seam, the program's
// resources, the worker's own send buffer and the outcome so far.
#pragma once

#include "protocol/messages.h"
#include "protocol/time_source.h"
#include "protocol/window_ops.h"
#include "update/resource_lookup.h"
#include "update/stand_in_guard.h"
#include "update/update_outcome.h"

#include <cstdint>
#include <string>

namespace dravo {

// Where images and texts come from, and which units the images may go to;
// tests swap in a missing or short image, or a rule of their own.
struct ResourceAccess {
    FirmwareImage (*findImage)(int id) = FindFirmwareImage;
    std::string (*loadText)(unsigned id) = LoadWindowText;
    StandInRule standIn = ProgramStandInRule();
};

struct UpdateContext {
    IUpdateWindow& window;
    ITimeSource& time;
    ResourceAccess resources;
    // The worker's own buffer; the reply handler assembles its answers elsewhere.
    SendBuffer& send;
    UpdateOutcome outcome{};
};

// Sends the first `length` bytes of the send buffer; 0 or -1 as SendSysEx.
int SendBuilt(UpdateContext& context, std::uint32_t length);
// Error box with that text, then the window back to idle.
void FailUpdate(UpdateContext& context, int textId);
// The window is closing (the worker ends without a word), or the unit's port
// went away (the update fails with its own box, shown once).
bool Closing(UpdateContext& context);
// Pauses, but returns at once when the window closes; false then.
bool PauseUnlessClosing(UpdateContext& context, std::uint32_t milliseconds);
// Status line with a string-table text.
void ShowStatusText(UpdateContext& context, unsigned textId);
// Step counter "step/total".
void ShowStepCount(UpdateContext& context, std::uint32_t step, std::uint32_t total);

} // namespace dravo
