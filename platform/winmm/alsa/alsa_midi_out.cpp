#include "platform/winmm/alsa/alsa_midi_out.h"

#include <limits>

namespace dravo::winmm {

namespace {

constexpr int POLL_STEP_MS = 100;

} // namespace

AlsaMidiOut::AlsaMidiOut(std::unique_ptr<IRawMidiIo> io, std::chrono::milliseconds stallLimit)
    : m_io(std::move(io))
    , m_stallLimit(stallLimit)
{
    // A device that keeps a smaller buffer still works: writes then go in pieces.
    m_io->SetBufferSize(RAWMIDI_BUFFER_BYTES);
}

MMRESULT AlsaMidiOut::Write(std::span<const std::uint8_t> bytes, const std::atomic<bool>& cancel)
{
    if (m_lost.load())
        return MMSYSERR_NODRIVER;
    auto lastProgress = std::chrono::steady_clock::now();
    while (!bytes.empty()) {
        // A message cut here leaves the receiver inside a SysEx; the status byte that
        // starts the next message ends it there as incomplete.
        if (cancel.load())
            return MIDIERR_NOTREADY;
        const long written = m_io->Write(bytes);
        if (written < 0) {
            m_lost.store(true);
            return MMSYSERR_NODRIVER;
        }
        if (written > 0) {
            bytes = bytes.subspan(static_cast<std::size_t>(written));
            lastProgress = std::chrono::steady_clock::now();
            continue;
        }
        if (std::chrono::steady_clock::now() - lastProgress > m_stallLimit)
            return MIDIERR_NOTREADY;
        std::vector<pollfd> fds = m_io->PollFds(POLLOUT);
        fds.push_back(m_wake.PollFd());
        poll(fds.data(), fds.size(), POLL_STEP_MS);
        m_wake.Clear();
    }
    // Done means in the kernel's buffer, not yet at the unit: the bytes still cross
    // USB after this returns, so the wait for the answer includes their transfer.
    return MMSYSERR_NOERROR;
}

void AlsaMidiOut::WakeWriter() noexcept
{
    m_wake.Wake();
}

std::size_t AlsaMidiOut::MaxMessageSize() const noexcept
{
    return std::numeric_limits<std::size_t>::max(); // a byte stream: any length
}

bool AlsaMidiOut::Lost() const noexcept
{
    return m_lost.load();
}

} // namespace dravo::winmm
