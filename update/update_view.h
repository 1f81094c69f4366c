// The view of the update, what the update worker shows through a front end,
// and the window the worker runs against: the view with the link to the unit.
#pragma once

#include "protocol/unit_link.h"
#include "update/update_outcome.h"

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

    // How far the update got when its error box opens: just before ShowError
    // of the same failure. A view that does not care leaves it.
    virtual void OnUpdateFailing(const UpdateOutcome& /*outcome*/) {}
    // How it ended, after the update's last view operation.
    virtual void OnUpdateEnded(const UpdateOutcome& /*outcome*/) {}
};

// Both halves: what the update worker runs against.
class IUpdateWindow : public IUnitLink, public IUpdateView {};

} // namespace dravo
