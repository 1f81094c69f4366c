/*
 * An IRawMidiIo over plain file descriptors, such as the two ends of a pipe, made non-blocking so
 * the same poll-driven read and write loops run against it. Would-block and interrupted calls
 * become 0 ("nothing now"), other failures become -errno, and a closed far end on read becomes
 * -EPIPE. Pending counts the bytes still queued, and Drop does nothing.
 */
#include "platform/winmm/alsa/rawmidi_io.h"

#include <cerrno>
#include <limits>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace dravo::winmm {

namespace {

class FdRawMidiIo final : public IRawMidiIo {
public:
    FdRawMidiIo(int readFd, int writeFd)
        : m_readFd(readFd)
        , m_writeFd(writeFd)
    {
        // Both ends are switched to non-blocking so Read and Write return at once; a descriptor of
        // -1 marks an unused direction and is skipped here and at close.
        for (const int fd : {m_readFd, m_writeFd}) {
            if (fd >= 0)
                fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        }
    }

    ~FdRawMidiIo() override
    {
        for (const int fd : {m_readFd, m_writeFd}) {
            if (fd >= 0)
                close(fd);
        }
    }

    long Read(std::span<std::uint8_t> bytes) override
    {
        const ssize_t count = read(m_readFd, bytes.data(), bytes.size());
        if (count > 0)
            return static_cast<long>(count);
        // read returns 0 only at end of file, once every writer has closed; mapping it to -EPIPE
        // makes callers see a lost device rather than "nothing now".
        if (count == 0)
            return -EPIPE; // the other end is closed: the device is gone
        return (errno == EAGAIN || errno == EINTR) ? 0 : -errno;
    }

    long Write(std::span<const std::uint8_t> bytes) override
    {
        const ssize_t count = write(m_writeFd, bytes.data(), bytes.size());
        if (count >= 0)
            return static_cast<long>(count);
        return (errno == EAGAIN || errno == EINTR) ? 0 : -errno;
    }

    std::vector<pollfd> PollFds(short events) override
    {
        // One descriptor per direction: a POLLOUT wait uses the write end, any other wait uses the
        // read end.
        const int fd = (events & POLLOUT) ? m_writeFd : m_readFd;
        return {pollfd{fd, events, 0}};
    }

    int SetBufferSize(std::size_t bytes) override
    {
        // A pipe has one buffer shared by both ends, so sizing either end sizes it; the write end
        // is used when there is one. The bound check is needed because fcntl takes an int.
        const int fd = m_writeFd >= 0 ? m_writeFd : m_readFd;
        if (bytes > static_cast<std::size_t>(std::numeric_limits<int>::max()))
            return -EINVAL;
        return fcntl(fd, F_SETPIPE_SZ, static_cast<int>(bytes)) < 0 ? -errno : 0;
    }

    long Pending() override
    {
        // On Linux a pipe answers FIONREAD at either end.
        int queued = 0;
        if (ioctl(m_writeFd, FIONREAD, &queued) < 0)
            return -errno;
        return queued;
    }

    void Drop() override {} // the reading end holds what is queued; the writer cannot take it back

private:
    int m_readFd;
    int m_writeFd;
};

} // namespace

std::unique_ptr<IRawMidiIo> MakeFdRawMidiIo(int readFd, int writeFd)
{
    return std::make_unique<FdRawMidiIo>(readFd, writeFd);
}

} // namespace dravo::winmm
