#include "platform/winmm/alsa/alsa_rawmidi_io.h"

#include <cerrno>

namespace dravo::winmm {

namespace {

int SetParams(snd_rawmidi_t* handle, size_t bufferBytes)
{
    snd_rawmidi_params_t* params = nullptr;
    if (const int rc = snd_rawmidi_params_malloc(&params); rc < 0)
        return rc;
    int rc = snd_rawmidi_params_current(handle, params);
    if (rc == 0)
        rc = snd_rawmidi_params_set_buffer_size(handle, params, bufferBytes);
    // No Active Sensing byte of the kernel's at close: with a unit that takes
    // nothing, the close would wait for it.
    if (rc == 0)
        rc = snd_rawmidi_params_set_no_active_sensing(handle, params, 1);
    // Setting the parameters drops what the stream holds: done before any byte moves.
    if (rc == 0)
        rc = snd_rawmidi_params(handle, params);
    snd_rawmidi_params_free(params);
    return rc;
}

size_t BufferSize(snd_rawmidi_t* handle)
{
    snd_rawmidi_params_t* params = nullptr;
    if (snd_rawmidi_params_malloc(&params) < 0)
        return 0;
    size_t bytes = 0;
    if (snd_rawmidi_params_current(handle, params) == 0)
        bytes = snd_rawmidi_params_get_buffer_size(params);
    snd_rawmidi_params_free(params);
    return bytes;
}

int Room(snd_rawmidi_t* handle, size_t& bytes)
{
    snd_rawmidi_status_t* status = nullptr;
    if (const int rc = snd_rawmidi_status_malloc(&status); rc < 0)
        return rc;
    const int rc = snd_rawmidi_status(handle, status);
    // For output, avail is the room left in the kernel's buffer.
    bytes = rc == 0 ? snd_rawmidi_status_get_avail(status) : 0;
    snd_rawmidi_status_free(status);
    return rc;
}

class AlsaRawMidiIo final : public IRawMidiIo {
public:
    AlsaRawMidiIo(snd_rawmidi_t* handle, RawMidiStream stream, const AlsaRawMidiCalls& calls)
        : m_handle(handle)
        , m_output(stream == RawMidiStream::Output)
        , m_calls(calls)
    {
        m_bufferBytes = m_calls.bufferSize(m_handle);
    }

    // The output's owner drops what is pending first (AlsaMidiOut), since the
    // kernel drains output on close, for up to 10 s with a unit that takes nothing.
    ~AlsaRawMidiIo() override { m_calls.close(m_handle); }

    long Read(std::span<std::uint8_t> bytes) override
    {
        return Result(m_calls.read(m_handle, bytes.data(), bytes.size()));
    }

    long Write(std::span<const std::uint8_t> bytes) override
    {
        return Result(m_calls.write(m_handle, bytes.data(), bytes.size()));
    }

    std::vector<pollfd> PollFds(short events) override
    {
        const int count = m_calls.pollDescriptorsCount(m_handle);
        std::vector<pollfd> fds(count > 0 ? static_cast<std::size_t>(count) : 0);
        const int filled = m_calls.pollDescriptors(m_handle, fds.data(), static_cast<unsigned>(fds.size()));
        fds.resize(filled > 0 ? static_cast<std::size_t>(filled) : 0);
        for (pollfd& fd : fds)
            fd.events = events;
        return fds;
    }

    int SetBufferSize(std::size_t bytes) override
    {
        const int rc = m_calls.setParams(m_handle, bytes);
        m_bufferBytes = m_calls.bufferSize(m_handle);
        return rc;
    }

    long Pending() override
    {
        if (!m_output)
            return 0;
        std::size_t room = 0;
        if (const int rc = m_calls.room(m_handle, room); rc < 0)
            return rc;
        return room < m_bufferBytes ? static_cast<long>(m_bufferBytes - room) : 0;
    }

    void Drop() override
    {
        // The kernel drops output only: on an input handle the call fails with EINVAL,
        // and alsa-lib reports that failure.
        if (m_output)
            m_calls.drop(m_handle);
    }

private:
    static long Result(ssize_t count)
    {
        if (count >= 0)
            return static_cast<long>(count);
        return (count == -EAGAIN || count == -EINTR) ? 0 : static_cast<long>(count);
    }

    snd_rawmidi_t* m_handle;
    bool m_output;
    const AlsaRawMidiCalls& m_calls;
    std::size_t m_bufferBytes = 0;
};

} // namespace

const AlsaRawMidiCalls& AlsaLibRawMidiCalls()
{
    static const AlsaRawMidiCalls calls{snd_rawmidi_read,
                                        snd_rawmidi_write,
                                        snd_rawmidi_poll_descriptors_count,
                                        snd_rawmidi_poll_descriptors,
                                        snd_rawmidi_drop,
                                        snd_rawmidi_close,
                                        SetParams,
                                        BufferSize,
                                        Room};
    return calls;
}

std::unique_ptr<IRawMidiIo> MakeAlsaRawMidiIo(snd_rawmidi_t* handle, RawMidiStream stream,
                                              const AlsaRawMidiCalls& calls)
{
    return std::make_unique<AlsaRawMidiIo>(handle, stream, calls);
}

} // namespace dravo::winmm
