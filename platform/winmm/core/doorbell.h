// Wakes a waiting thread; Ring is safe from a real-time thread (a semaphore post,
// no lock), unlike a condition variable's notify.
#pragma once

#include <chrono>

#include <semaphore.h>

namespace dravo::winmm {

class Doorbell {
public:
    Doorbell();
    ~Doorbell();
    Doorbell(const Doorbell&) = delete;
    Doorbell& operator=(const Doorbell&) = delete;

    void Ring() noexcept;
    // Waits until rung or until `timeout` has passed; every ring so far is taken.
    // Callers look at their own state afterwards, so a spurious return is harmless.
    void Wait(std::chrono::milliseconds timeout) noexcept;

private:
    sem_t m_semaphore;
};

} // namespace dravo::winmm
