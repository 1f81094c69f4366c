// Every midi test starts and ends with a clean fake platform.
#pragma once

#include "fake_winmm.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace dravo::test {

class FakePlatform : public ::testing::Test {
protected:
    FakePlatform() { fake::Reset(); }
    ~FakePlatform() override { fake::Reset(); }
};

using Names = std::vector<std::string>;

// Waits on real threads, bounded so that a fault fails the test instead of hanging it.
inline bool WaitUntil(const std::function<bool()>& condition,
    std::chrono::milliseconds limit = std::chrono::seconds(10))
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::yield();
    }
    return true;
}

template <typename T>
std::uintptr_t Address(const T* pointer)
{
    return reinterpret_cast<std::uintptr_t>(pointer);
}

} // namespace dravo::test
