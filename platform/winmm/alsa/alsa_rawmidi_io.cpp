#include "platform/winmm/alsa/alsa_rawmidi_io.h"

#include <cerrno>

namespace dravo::winmm {

namespace {

class AlsaRawMidiIo final : public IRawMidiIo {
public:
    explicit AlsaRawMidiIo(snd_rawmidi_t* handle)
        : m_handle(handle)
    {
    }

    ~AlsaRawMidiIo() override { snd_rawmidi_close(m_handle); }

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
        // Setting the parameters drops what the stream holds: done before any byte moves.
        if (rc == 0)
            rc = snd_rawmidi_params(m_handle, params);
        snd_rawmidi_params_free(params);
        return rc;
    }

private:
    static long Result(ssize_t count)
    {
        if (count >= 0)
            return static_cast<long>(count);
        return (count == -EAGAIN || count == -EINTR) ? 0 : static_cast<long>(count);
    }

    snd_rawmidi_t* m_handle;
};

} // namespace

std::unique_ptr<IRawMidiIo> MakeAlsaRawMidiIo(snd_rawmidi_t* handle)
{
    return std::make_unique<AlsaRawMidiIo>(handle);
}

} // namespace dravo::winmm
