// The unit's MIDI input as our WinMM layer's output driver: every message goes to
// the unit whole, at once, stamped with the session's clock.
#pragma once

#include "platform/winmm/emulation/backend.h"

namespace dravo::simdll {

class CSimMidiOut final : public winmm::IOutputDriver {
public:
    // The session lock is held and the output port is taken.
    CSimMidiOut() = default;
    // Gives the port back; the last port of all writes the flash and the record.
    ~CSimMidiOut() override;

    MMRESULT Write(std::span<const std::uint8_t> bytes, const std::atomic<bool>& cancel) override;
    void WakeWriter() noexcept override {}
    std::size_t MaxMessageSize() const noexcept override;
    bool Lost() const noexcept override { return false; }
};

} // namespace dravo::simdll
