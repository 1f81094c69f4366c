// The view of the update, what the update worker shows through a front end,
// and the window the worker runs against: the view with the link to the unit.
#pragma once

#include "protocol/unit_link.h"

#include <cstdint>

namespace dravo {

// The view of the update: what the window shows. Runs on the worker's thread;
// each operation has taken effect on its controls when it returns, and
// ShowError returns when the box is closed.
class IUpdateView {
public:
    virtual ~IUpdateView() = default;

    virtual void ShowStep(const char* text) = 0;
    virtual void ShowStatus(const char* text) = 0;
    virtual void SetProgressRange(std::int32_t low, std::int32_t high) = 0;
    virtual void SetProgress(std::int32_t position) = 0;
    virtual void ShowError(int textId) = 0;
    virtual void ReturnToIdle() = 0;
    virtual void EnableExecute(bool on) = 0;
};

// Both halves: what the update worker runs against.
class IUpdateWindow : public IUnitLink, public IUpdateView {};

} // namespace dravo
