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

// `names` `times` over, one after the other.
inline Names Repeat(const Names& names, std::size_t times)
{
    Names repeated;
    for (std::size_t i = 0; i < times; ++i)
        repeated.insert(repeated.end(), names.begin(), names.end());
    return repeated;
}

inline Names Concat(Names first, const Names& second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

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
