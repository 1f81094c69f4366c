/*
 * An output driver over a shared device: Write records each message, hands it to the open inputs
 * of the same device and blocks while writes are held; the other methods read the device's
 * settings.
 */
#include "tests/support/winmm_fake/fake_midi_out.h"

namespace dravo::winmm {

FakeMidiOut::FakeMidiOut(std::shared_ptr<FakeState> state, std::shared_ptr<FakeDevice> device)
    : m_state(std::move(state))
    , m_device(std::move(device))
{
}

MMRESULT FakeMidiOut::Write(std::span<const std::uint8_t> bytes, const std::atomic<bool>& cancel)
{
    std::unique_lock lock(m_state->mutex);
    if (m_device->removed.load())
        return MMSYSERR_NODRIVER;
    ++m_device->writesStarted;
    m_state->changed.notify_all();
    // Woken by any notify on the state; the notify in WakeWriter lets a cancel set outside the
    // mutex be seen.
    m_state->changed.wait(lock, [&] { return !m_device->holdWrites || cancel.load() || m_device->removed.load(); });
    // Checked before cancel, so a lost device reports MMSYSERR_NODRIVER even when the write was
    // cancelled too.
    if (m_device->removed.load())
        return MMSYSERR_NODRIVER;
    if (cancel.load())
        return MIDIERR_NOTREADY;
    m_device->written.emplace_back(bytes.begin(), bytes.end());
    // A loopback: the bytes arrive at the input of the same name. The state lock makes
    // this the only thread pushing into those sinks.
    for (IInputSink* sink : m_device->openInputs)
        sink->PushBytes(bytes);
    m_state->changed.notify_all();
    return MMSYSERR_NOERROR;
}

void FakeMidiOut::WakeWriter() noexcept
{
    std::lock_guard lock(m_state->mutex);
    m_state->changed.notify_all();
}

std::size_t FakeMidiOut::MaxMessageSize() const noexcept
{
    std::lock_guard lock(m_state->mutex);
    return m_device->maxMessage;
}

bool FakeMidiOut::Lost() const noexcept
{
    return m_device->removed.load();
}

bool FakeMidiOut::SendsSynchronously() const noexcept
{
    std::lock_guard lock(m_state->mutex);
    return m_device->synchronous;
}

} // namespace dravo::winmm
