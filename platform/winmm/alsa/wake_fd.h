// An eventfd that a poll waits on beside the device, so another thread can end the wait.
#pragma once

#include <poll.h>

namespace dravo::winmm {

class WakeFd {
public:
    WakeFd();
    ~WakeFd();
    WakeFd(const WakeFd&) = delete;
    WakeFd& operator=(const WakeFd&) = delete;

    void Wake() noexcept;
    // Takes any wake-up so far.
    void Clear() noexcept;
    pollfd PollFd() const { return {m_fd, POLLIN, 0}; }

private:
    int m_fd;
};

} // namespace dravo::winmm
