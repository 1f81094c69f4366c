#include "sim/program/wakeup.h"

#include <cerrno>
#include <ctime>

namespace dravo::sim {

CWakeup::CWakeup()
{
    sem_init(&m_semaphore, 0, 0);
}

CWakeup::~CWakeup()
{
    sem_destroy(&m_semaphore);
}

void CWakeup::Post() noexcept
{
    sem_post(&m_semaphore);
}

void CWakeup::Wait(std::chrono::milliseconds limit) noexcept
{
    timespec deadline{};
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    const auto ms = limit.count() < 0 ? 0 : limit.count();
    deadline.tv_sec += static_cast<time_t>(ms / 1000);
    deadline.tv_nsec += static_cast<long>((ms % 1000) * 1'000'000);
    if (deadline.tv_nsec >= 1'000'000'000) {
        deadline.tv_nsec -= 1'000'000'000;
        ++deadline.tv_sec;
    }
    // The monotonic clock: a change of the wall clock neither cuts nor stretches the wait.
    while (sem_clockwait(&m_semaphore, CLOCK_MONOTONIC, &deadline) != 0) {
        if (errno != EINTR)
            return;
    }
    // Several posts may have piled up; one look at the work covers them all.
    while (sem_trywait(&m_semaphore) == 0) {
    }
}

} // namespace dravo::sim
