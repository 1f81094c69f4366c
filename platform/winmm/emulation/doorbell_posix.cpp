#include "platform/winmm/emulation/doorbell.h"

#include <cerrno>
#include <ctime>

namespace dravo::winmm {

namespace {

timespec DeadlineAfter(clockid_t clock, std::chrono::milliseconds timeout)
{
    timespec deadline{};
    clock_gettime(clock, &deadline);
    const long long ms = timeout.count() < 0 ? 0 : static_cast<long long>(timeout.count());
    const long long total = deadline.tv_nsec + ms % 1000 * 1'000'000LL;
    deadline.tv_sec += static_cast<time_t>(ms / 1000 + total / 1'000'000'000LL);
    deadline.tv_nsec = static_cast<long>(total % 1'000'000'000LL);
    return deadline;
}

} // namespace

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
#if defined(__SANITIZE_THREAD__)
    // TSan knows sem_timedwait but not sem_clockwait: with the latter it would miss the
    // ordering a ring gives. A wall-clock step then only bends one wait.
    const timespec deadline = DeadlineAfter(CLOCK_REALTIME, timeout);
    while (sem_timedwait(&m_semaphore, &deadline) != 0) {
#else
    // On the monotonic clock a change of the wall clock neither cuts nor stretches the wait.
    const timespec deadline = DeadlineAfter(CLOCK_MONOTONIC, timeout);
    while (sem_clockwait(&m_semaphore, CLOCK_MONOTONIC, &deadline) != 0) {
#endif
        if (errno != EINTR)
            return;
    }
    // Several rings may have piled up; one look at the state covers them all.
    while (sem_trywait(&m_semaphore) == 0) {
    }
}

} // namespace dravo::winmm
