#include "protocol/sysex_codec.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

namespace dravo {
namespace {

TEST(Pack7in8, WorkedExample)
{
    const std::array<std::uint8_t, 3> raw{0x80, 0x01, 0xFF};
    std::array<std::uint8_t, 8> packed{};
    ASSERT_EQ(Pack7in8(packed, raw), 4u);
    EXPECT_EQ(packed[0], 0x50);
    EXPECT_EQ(packed[1], 0x00);
    EXPECT_EQ(packed[2], 0x01);
    EXPECT_EQ(packed[3], 0x7F);
}

TEST(SysExCrc32, KnownValues)
{
    const std::array<std::uint8_t, 3> abc{'a', 'b', 'c'};
    EXPECT_EQ(SysExCrc32(abc), 0xCADBBE3Du);
    EXPECT_EQ(SysExCrc32({}), 0xFFFFFFFFu);
}

} // namespace
} // namespace dravo
