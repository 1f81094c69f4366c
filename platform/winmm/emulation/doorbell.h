// Wakes a waiting thread. Ring never blocks and takes no lock, so a real-time thread
// (the JACK process callback) may ring, and on POSIX a signal handler too (sem_post is
// async-signal-safe), unlike a condition variable's notify.
#pragma once

#include <chrono>

#ifdef _WIN32
#include "platform/api/winapi.h"
#else
#include <semaphore.h>
#endif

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
#ifdef _WIN32
    HANDLE m_semaphore;
#else
    sem_t m_semaphore;
#endif
};

} // namespace dravo::winmm
