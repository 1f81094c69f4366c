// The worker's waits in the page: one thread, so a wait hands control back
// to the browser's event loop until MIDI arrives, the tick comes or the
// window closes, and then looks again.
#pragma once

#include "timing/time_source.h"

namespace dravo::web {

class CPageTimeSource final : public ITimeSource {
public:
    bool WaitForEvent(CAutoResetEvent& event, std::uint32_t milliseconds) override;
    void Pause(std::uint32_t milliseconds) override;
    std::uint64_t NowMs() override;
};

} // namespace dravo::web
