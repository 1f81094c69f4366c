/*
 * Lists the sink on its device for as long as the driver lives, so Inject, loopback writes and
 * removal reach it; both changes hold the state mutex.
 */
#include "tests/support/winmm_fake/fake_midi_in.h"

#include <algorithm>

namespace dravo::winmm {

FakeMidiIn::FakeMidiIn(std::shared_ptr<FakeState> state, std::shared_ptr<FakeDevice> device, IInputSink& sink)
    : m_state(std::move(state))
    , m_device(std::move(device))
    , m_sink(sink)
{
    std::lock_guard lock(m_state->mutex);
    m_device->openInputs.push_back(&m_sink);
}

FakeMidiIn::~FakeMidiIn()
{
    std::lock_guard lock(m_state->mutex);
    std::erase(m_device->openInputs, &m_sink);
}

} // namespace dravo::winmm
