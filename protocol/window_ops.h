// What the update procedure and the reply handler need from the main window.
// The window implements it; tests and the terminal front end implement it too.
#pragma once

#include "protocol/update_state.h"

#include <cstdint>
#include <span>

namespace dravo {

class IUpdateWindow {
public:
    virtual ~IUpdateWindow() = default;

    // Sends one whole message; 0 when the port took it and finished sending, -1 otherwise.
    // Called on the worker's thread and on the timer thread.
    virtual int SendSysEx(const std::uint8_t* message, std::uint32_t length) = 0;
    // The operations below run on the worker's thread and have taken effect on
    // their controls when they return; ShowError returns when the box is closed.
    virtual void ShowStep(const char* text) = 0;
    virtual void ShowStatus(const char* text) = 0;
    virtual void SetProgressRange(std::int32_t low, std::int32_t high) = 0;
    virtual void SetProgress(std::int32_t position) = 0;
    virtual void ShowError(int textId) = 0;
    virtual void ReturnToIdle() = 0;
    virtual void EnableExecute(bool on) = 0;

    virtual UpdateState& State() = 0;

    // The input port's received-message queue. Front gives the oldest message
    // (valid until the next PopFront) or an empty span when the queue is empty;
    // the queue never holds an empty message, or it would block everything behind it.
    virtual std::span<const std::uint8_t> Front() = 0;
    virtual void PopFront() = 0;
};

} // namespace dravo
