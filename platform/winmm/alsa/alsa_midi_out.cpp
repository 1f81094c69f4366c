#include "platform/winmm/alsa/alsa_midi_out.h"

#include <limits>

namespace dravo::winmm {

namespace {

constexpr int POLL_STEP_MS = 100;
// How often the kernel's buffer is looked at while the unit takes the last bytes.
constexpr int DRAIN_STEP_MS = 1;

} // namespace

AlsaMidiOut::AlsaMidiOut(std::unique_ptr<IRawMidiIo> io, std::chrono::milliseconds stallLimit)
    : m_io(std::move(io))
    , m_stallLimit(stallLimit)
{
    // A device that keeps a smaller buffer still works: writes then go in pieces.
    m_io->SetBufferSize(RAWMIDI_BUFFER_BYTES);
}

AlsaMidiOut::~AlsaMidiOut()
{
    // A write cut short or a unit that stopped taking data leaves bytes behind, and
    // the close that follows would wait for them.
    m_io->Drop();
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
            return GiveUp(MIDIERR_NOTREADY);
        const long written = m_io->Write(bytes);
        if (written < 0)
            return GiveUp(MMSYSERR_NODRIVER);
        if (written > 0) {
            bytes = bytes.subspan(static_cast<std::size_t>(written));
            lastProgress = std::chrono::steady_clock::now();
            continue;
        }
        if (std::chrono::steady_clock::now() - lastProgress > m_stallLimit)
            return GiveUp(MIDIERR_NOTREADY);
        std::vector<pollfd> fds = m_io->PollFds(POLLOUT);
        fds.push_back(m_wake.PollFd());
        poll(fds.data(), fds.size(), POLL_STEP_MS);
        m_wake.Clear();
    }
    return WaitUntilTaken(cancel);
}

MMRESULT AlsaMidiOut::WaitUntilTaken(const std::atomic<bool>& cancel)
{
    // In the kernel's buffer is not yet at the unit: a unit that takes data at the
    // DIN rate needs 1.5 s for a write message. Done means the unit has it, so the
    // wait for its answer starts when it can answer. The device's descriptors say
    // only that there is room, so the buffer is looked at in small steps.
    long pending = m_io->Pending();
    long lastPending = pending;
    auto lastProgress = std::chrono::steady_clock::now();
    while (pending != 0) {
        if (pending < 0)
            return GiveUp(MMSYSERR_NODRIVER);
        if (cancel.load())
            return GiveUp(MIDIERR_NOTREADY);
        const auto now = std::chrono::steady_clock::now();
        if (pending < lastPending) {
            lastPending = pending;
            lastProgress = now;
        } else if (now - lastProgress > m_stallLimit) {
            return GiveUp(MIDIERR_NOTREADY);
        }
        pollfd wake = m_wake.PollFd();
        poll(&wake, 1, DRAIN_STEP_MS);
        m_wake.Clear();
        pending = m_io->Pending();
    }
    return MMSYSERR_NOERROR;
}

MMRESULT AlsaMidiOut::GiveUp(MMRESULT result)
{
    if (result == MMSYSERR_NODRIVER)
        m_lost.store(true);
    else
        m_io->Drop(); // a reset, a cancel or a stall: what is left must not go out later
    return result;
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
