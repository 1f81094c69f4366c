// What one update runs with: the window, the time seam, the program's
// resources and the worker's own send buffer.
#pragma once

#include "protocol/messages.h"
#include "protocol/time_source.h"
#include "protocol/window_ops.h"
#include "update/resource_lookup.h"

#include <cstdint>
#include <string>

namespace dravo {

// Where images and texts come from; tests swap in a missing or short image.
struct ResourceAccess {
    FirmwareImage (*findImage)(int id) = FindFirmwareImage;
    std::string (*loadText)(unsigned id) = LoadWindowText;
};

struct UpdateContext {
    IUpdateWindow& window;
    ITimeSource& time;
    ResourceAccess resources;
    // The worker's own buffer; the reply handler assembles its answers elsewhere.
    SendBuffer& send;
};

// Sends the first `length` bytes of the send buffer; 0 or -1 as SendSysEx.
int SendBuilt(UpdateContext& context, std::uint32_t length);
// Waits for the reply the handler signals; false when the time ran out.
bool WaitForReply(UpdateContext& context, std::uint32_t milliseconds);
// Error box with that text, then the window back to idle.
void FailUpdate(UpdateContext& context, int textId);
// Status line with a string-table text.
void ShowStatusText(UpdateContext& context, unsigned textId);
// Step counter "step/total".
void ShowStepCount(UpdateContext& context, std::uint32_t step, std::uint32_t total);

} // namespace dravo
