/*
 * The shared pointers keep state and device alive after the backend ends or the device is removed;
 * Write then returns MMSYSERR_NODRIVER because the device is marked removed.
 */
#pragma once

#include "tests/support/winmm_fake/fake_device.h"

namespace dravo::winmm {

class FakeMidiOut final : public IOutputDriver {
public:
    FakeMidiOut(std::shared_ptr<FakeState> state, std::shared_ptr<FakeDevice> device);

    MMRESULT Write(std::span<const std::uint8_t> bytes, const std::atomic<bool>& cancel) override;
    void WakeWriter() noexcept override;
    std::size_t MaxMessageSize() const noexcept override;
    bool Lost() const noexcept override;
    bool SendsSynchronously() const noexcept override;

private:
    std::shared_ptr<FakeState> m_state;
    std::shared_ptr<FakeDevice> m_device;
};

} // namespace dravo::winmm
