// The seam for every wait and pause of the update procedure, so tests can run
// a 30 s time-out or 32 retries in virtual time.
#pragma once

#include "timing/auto_reset_event.h"

#include <cstdint>

namespace dravo {

class ITimeSource {
public:
    virtual ~ITimeSource() = default;
    // Waits for the event up to `milliseconds`; true when it was signalled.
    virtual bool WaitForEvent(CAutoResetEvent& event, std::uint32_t milliseconds) = 0;
    virtual void Pause(std::uint32_t milliseconds) = 0;
    // Milliseconds on the clock the waits run by, from any fixed start.
    virtual std::uint64_t NowMs() = 0;
};

// Real time: a blocking wait on the event and a thread sleep.
class CSystemTimeSource final : public ITimeSource {
public:
    bool WaitForEvent(CAutoResetEvent& event, std::uint32_t milliseconds) override;
    void Pause(std::uint32_t milliseconds) override;
    std::uint64_t NowMs() override;
};

ITimeSource& SystemTimeSource();

} // namespace dravo
