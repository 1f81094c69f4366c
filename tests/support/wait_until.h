// Tests with real threads wait for what another thread does, never longer
// than a bound, so a fault shows as a failed wait instead of a hang.
#pragma once

#include <chrono>
#include <thread>

namespace dravo::test {

inline constexpr std::chrono::milliseconds WAIT_LIMIT{5000};

// True once `condition` holds, looked at every millisecond; false when
// `limit` ran out first.
template <class Condition>
bool WaitUntil(Condition condition, std::chrono::milliseconds limit = WAIT_LIMIT)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace dravo::test
