/*
 * Wraps a non-blocking eventfd: Wake adds to its counter, and Clear reads the counter back to
 * zero. A poll that includes PollFd returns as long as a wake-up has not been cleared.
 */
#include "platform/winmm/alsa/wake_fd.h"

#include <cstdint>
#include <sys/eventfd.h>
#include <unistd.h>

namespace dravo::winmm {

WakeFd::WakeFd()
    : m_fd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
{
}

WakeFd::~WakeFd()
{
    if (m_fd >= 0)
        close(m_fd);
}

void WakeFd::Wake() noexcept
{
    // An eventfd takes an 8-byte value; a failed write is ignored.
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = write(m_fd, &one, sizeof one);
}

void WakeFd::Clear() noexcept
{
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t got = read(m_fd, &count, sizeof count);
}

} // namespace dravo::winmm
