#include "platform/winmm/alsa/alsa_rawmidi_io.h"

#include <cerrno>

namespace dravo::winmm {

namespace {

class AlsaRawMidiIo final : public IRawMidiIo {
public:
    explicit AlsaRawMidiIo(snd_rawmidi_t* handle)
        : m_handle(handle)
    {
        m_bufferBytes = CurrentBufferSize();
    }

    ~AlsaRawMidiIo() override
    {
        // The kernel drains output on close, for up to 10 s with a unit that takes
        // nothing; whatever is still pending here is not wanted any more.
        snd_rawmidi_drop(m_handle);
        snd_rawmidi_close(m_handle);
    }

    long Read(std::span<std::uint8_t> bytes) override
    {
        return Result(snd_rawmidi_read(m_handle, bytes.data(), bytes.size()));
    }

    long Write(std::span<const std::uint8_t> bytes) override
    {
        return Result(snd_rawmidi_write(m_handle, bytes.data(), bytes.size()));
    }

    std::vector<pollfd> PollFds(short events) override
    {
        const int count = snd_rawmidi_poll_descriptors_count(m_handle);
        std::vector<pollfd> fds(count > 0 ? static_cast<std::size_t>(count) : 0);
        const int filled = snd_rawmidi_poll_descriptors(m_handle, fds.data(), static_cast<unsigned>(fds.size()));
        fds.resize(filled > 0 ? static_cast<std::size_t>(filled) : 0);
        for (pollfd& fd : fds)
            fd.events = events;
        return fds;
    }

    int SetBufferSize(std::size_t bytes) override
    {
        snd_rawmidi_params_t* params = nullptr;
        if (const int rc = snd_rawmidi_params_malloc(&params); rc < 0)
            return rc;
        int rc = snd_rawmidi_params_current(m_handle, params);
        if (rc == 0)
            rc = snd_rawmidi_params_set_buffer_size(m_handle, params, bytes);
        // No Active Sensing byte of the kernel's at close: with a unit that takes
        // nothing, the close would wait for it.
        if (rc == 0)
            rc = snd_rawmidi_params_set_no_active_sensing(m_handle, params, 1);
        // Setting the parameters drops what the stream holds: done before any byte moves.
        if (rc == 0)
            rc = snd_rawmidi_params(m_handle, params);
        snd_rawmidi_params_free(params);
        m_bufferBytes = CurrentBufferSize();
        return rc;
    }

    long Pending() override
    {
        snd_rawmidi_status_t* status = nullptr;
        if (const int rc = snd_rawmidi_status_malloc(&status); rc < 0)
            return rc;
        const int rc = snd_rawmidi_status(m_handle, status);
        // For output, avail is the room left in the kernel's buffer.
        const std::size_t room = rc == 0 ? snd_rawmidi_status_get_avail(status) : 0;
        snd_rawmidi_status_free(status);
        if (rc < 0)
            return rc;
        return room < m_bufferBytes ? static_cast<long>(m_bufferBytes - room) : 0;
    }

    void Drop() override { snd_rawmidi_drop(m_handle); }

private:
    std::size_t CurrentBufferSize()
    {
        snd_rawmidi_params_t* params = nullptr;
        if (snd_rawmidi_params_malloc(&params) < 0)
            return 0;
        std::size_t bytes = 0;
        if (snd_rawmidi_params_current(m_handle, params) == 0)
            bytes = snd_rawmidi_params_get_buffer_size(params);
        snd_rawmidi_params_free(params);
        return bytes;
    }

    static long Result(ssize_t count)
    {
        if (count >= 0)
            return static_cast<long>(count);
        return (count == -EAGAIN || count == -EINTR) ? 0 : static_cast<long>(count);
    }

    snd_rawmidi_t* m_handle;
    std::size_t m_bufferBytes = 0;
};

} // namespace

std::unique_ptr<IRawMidiIo> MakeAlsaRawMidiIo(snd_rawmidi_t* handle)
{
    return std::make_unique<AlsaRawMidiIo>(handle);
}

} // namespace dravo::winmm
