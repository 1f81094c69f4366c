// A rawmidi output: writes go out in pieces as the device takes them (poll for room),
// which is the flow control large SysEx needs, like amidi's blocking writes; unlike a
// blocking write, a reset or a stalled device can end the wait. A write is done when
// the device has taken its last byte out of the kernel's buffer, as a send of the
// Windows class driver returns when the data is out. Pending output is dropped on a
// cancel, a stall and before close, so no close waits for a unit that takes nothing.
#pragma once

#include "platform/winmm/alsa/rawmidi_io.h"
#include "platform/winmm/alsa/wake_fd.h"
#include "platform/winmm/emulation/backend.h"

#include <chrono>

namespace dravo::winmm {

class AlsaMidiOut final : public IOutputDriver {
public:
    // A device that takes no byte for `stallLimit` fails the write.
    explicit AlsaMidiOut(std::unique_ptr<IRawMidiIo> io,
                         std::chrono::milliseconds stallLimit = std::chrono::milliseconds(5000));
    ~AlsaMidiOut() override;

    MMRESULT Write(std::span<const std::uint8_t> bytes, const std::atomic<bool>& cancel) override;
    void WakeWriter() noexcept override;
    std::size_t MaxMessageSize() const noexcept override;
    bool Lost() const noexcept override;

private:
    MMRESULT WaitUntilTaken(const std::atomic<bool>& cancel);
    // Ends a write that did not get out: a lost device stays lost, anything else
    // drops what the kernel still holds.
    MMRESULT GiveUp(MMRESULT result);

    std::unique_ptr<IRawMidiIo> m_io;
    std::chrono::milliseconds m_stallLimit;
    WakeFd m_wake;
    std::atomic<bool> m_lost{false};
};

} // namespace dravo::winmm
