// Wakes the unit's main thread: from the JACK process callback and from a
// signal handler, where only async-signal-safe calls are allowed (sem_post is).
#pragma once

#include <semaphore.h>

#include <chrono>

namespace dravo::sim {

class CWakeup {
public:
    CWakeup();
    ~CWakeup();
    CWakeup(const CWakeup&) = delete;
    CWakeup& operator=(const CWakeup&) = delete;

    // Safe in a real-time thread and in a signal handler.
    void Post() noexcept;
    // Waits until posted or `limit` has passed; takes every post made so far.
    void Wait(std::chrono::milliseconds limit) noexcept;

private:
    sem_t m_semaphore;
};

} // namespace dravo::sim
