#include "platform/winmm/core/doorbell.h"

#include <cerrno>
#include <ctime>

namespace dravo::winmm {

Doorbell::Doorbell()
{
    sem_init(&m_semaphore, 0, 0);
}

Doorbell::~Doorbell()
{
    sem_destroy(&m_semaphore);
}

void Doorbell::Ring() noexcept
{
    sem_post(&m_semaphore);
}

void Doorbell::Wait(std::chrono::milliseconds timeout) noexcept
{
    // sem_timedwait takes an absolute CLOCK_REALTIME time; a clock step only makes one
    // wait shorter or longer, and every caller re-checks its state and waits again.
    timespec deadline{};
    clock_gettime(CLOCK_REALTIME, &deadline);
    const long long total = deadline.tv_nsec + static_cast<long long>(timeout.count()) * 1'000'000LL;
    deadline.tv_sec += static_cast<time_t>(total / 1'000'000'000LL);
    deadline.tv_nsec = static_cast<long>(total % 1'000'000'000LL);
    while (sem_timedwait(&m_semaphore, &deadline) != 0) {
        if (errno != EINTR)
            return;
    }
    while (sem_trywait(&m_semaphore) == 0) {
    }
}

} // namespace dravo::winmm
