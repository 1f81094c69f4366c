// Auto-reset event: one Set releases one wait; a Set with no waiter stays set
// until the next wait takes it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace dravo {

class CAutoResetEvent {
public:
    void Set();
    void Reset();
    // Takes the signal if it is set; never blocks.
    bool TryWait();
    // Waits up to `milliseconds` in real time; true when the signal was taken.
    bool WaitFor(std::uint32_t milliseconds);

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_signalled = false;
};

} // namespace dravo
