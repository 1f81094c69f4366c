// The unit's MIDI input as our WinMM layer's output driver: every message goes to
// the unit whole, stamped with the session's clock; at once, or in class-driver
// mode once its transfer time has passed.
#pragma once

#include "platform/winmm/emulation/backend.h"
#include "sim/winmm_dll/class_driver_mode.h"

#include <condition_variable>
#include <mutex>
#include <optional>

namespace dravo::simdll {

class CSimMidiOut final : public winmm::IOutputDriver {
public:
    // The session lock is held and the output port is taken.
    explicit CSimMidiOut(std::optional<ClassDriverMode> mode = std::nullopt)
        : m_mode(mode)
    {
    }
    // Gives the port back; the last port of all writes the flash and the record.
    ~CSimMidiOut() override;

    MMRESULT Write(std::span<const std::uint8_t> bytes, const std::atomic<bool>& cancel) override;
    void WakeWriter() noexcept override;
    std::size_t MaxMessageSize() const noexcept override;
    bool Lost() const noexcept override { return false; }
    bool SendsSynchronously() const noexcept override { return m_mode.has_value(); }

private:
    // Waits out the message's transfer, or for good once the unit has stalled;
    // false when a reset cancelled it first.
    bool Transfer(std::size_t length, const std::atomic<bool>& cancel);

    const std::optional<ClassDriverMode> m_mode;
    std::mutex m_wakeMutex;
    std::condition_variable m_wake;
};

} // namespace dravo::simdll
