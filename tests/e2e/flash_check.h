// What a unit's flash holds after a complete update: the five images at their
// addresses and everything else still erased (the simulated unit starts erased).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace dravo::test {

inline constexpr std::uint32_t UNIT_FLASH_SIZE = 0x400000;

// The whole file; empty when it cannot be read.
std::vector<std::uint8_t> ReadFlashDump(const std::string& path);

testing::AssertionResult FlashHoldsTheImages(std::span<const std::uint8_t> flash);

} // namespace dravo::test
