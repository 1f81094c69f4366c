// What a view may also want to know: how far the update got when its error
// box opens, and how it ended. A window that implements this besides its
// IUpdateWindow is told; others are not asked.
#pragma once

#include "update/update_outcome.h"

namespace dravo {

class IOutcomeView {
public:
    virtual ~IOutcomeView() = default;
    // On the worker's thread, just before ShowError of the same failure.
    virtual void OnUpdateFailing(const UpdateOutcome& /*outcome*/) {}
    // On the worker's thread, after the update's last view operation.
    virtual void OnUpdateEnded(const UpdateOutcome& /*outcome*/) {}
};

} // namespace dravo
