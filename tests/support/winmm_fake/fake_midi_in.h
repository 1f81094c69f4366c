/*
 * An input driver that only keeps its sink listed on a shared device; the sink must outlive it.
 */
#pragma once

#include "tests/support/winmm_fake/fake_device.h"

namespace dravo::winmm {

class FakeMidiIn final : public IInputDriver {
public:
    FakeMidiIn(std::shared_ptr<FakeState> state, std::shared_ptr<FakeDevice> device, IInputSink& sink);
    ~FakeMidiIn() override;

private:
    std::shared_ptr<FakeState> m_state;
    std::shared_ptr<FakeDevice> m_device;
    IInputSink& m_sink;
};

} // namespace dravo::winmm
