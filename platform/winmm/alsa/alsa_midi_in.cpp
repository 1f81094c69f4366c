#include "platform/winmm/alsa/alsa_midi_in.h"

#include <array>

namespace dravo::winmm {

AlsaMidiIn::AlsaMidiIn(std::unique_ptr<IRawMidiIo> io, IInputSink& sink)
    : m_io(Sized(std::move(io)))
    , m_sink(sink)
    , m_reader([this] { ReadLoop(); })
{
}

std::unique_ptr<IRawMidiIo> AlsaMidiIn::Sized(std::unique_ptr<IRawMidiIo> io)
{
    // A read-back answer is as long as a write message; a kernel buffer that
    // overflows while the reader waits for the CPU drops bytes without a word.
    io->SetBufferSize(RAWMIDI_BUFFER_BYTES);
    return io;
}

AlsaMidiIn::~AlsaMidiIn()
{
    m_stop.store(true);
    m_wake.Wake();
    m_reader.join();
}

void AlsaMidiIn::ReadLoop()
{
    std::array<std::uint8_t, 4096> bytes{};
    while (!m_stop.load()) {
        const long count = m_io->Read(bytes);
        if (count < 0) {
            m_sink.DeviceLost();
            return;
        }
        if (count > 0) {
            m_sink.PushBytes(std::span(bytes).first(static_cast<std::size_t>(count)));
            continue;
        }
        std::vector<pollfd> fds = m_io->PollFds(POLLIN);
        fds.push_back(m_wake.PollFd());
        poll(fds.data(), fds.size(), -1);
    }
}

} // namespace dravo::winmm
