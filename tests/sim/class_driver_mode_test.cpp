// The stand-in winmm.dll's class-driver setting, read on every platform.
#include "sim/winmm_dll/class_driver_mode.h"

#include <gtest/gtest.h>

namespace dravo::simdll {
namespace {

TEST(ClassDriverMode, RateAndStallAreReadAndAnythingElseIsRefused)
{
    struct Case {
        const char* text;
        bool valid;
        std::uint32_t rate;
        std::uint32_t stallAt;
    };
    // Accepted text is a decimal byte rate, optionally followed by ",stall-at=" and a decimal
    // count; both must be nonzero, and a value past the 32-bit range, a sign, a unit, another key
    // or trailing characters make the whole text refused. Without stall-at, stallAt reads 0.
    const Case cases[] = {
        {"75000", true, 75000, 0},
        {"75000,stall-at=120", true, 75000, 120},
        {"1,stall-at=1", true, 1, 1},
        {"", false, 0, 0},
        {"0", false, 0, 0},
        {"75000,stall-at=0", false, 0, 0},
        {"75000,stall-at=", false, 0, 0},
        {"75000,stall=3", false, 0, 0},
        {"75 KB", false, 0, 0},
        {"-5", false, 0, 0},
        {"99999999999", false, 0, 0},
        {"75000,stall-at=3x", false, 0, 0},
    };
    for (const Case& c : cases) {
        const auto mode = ParseClassDriverMode(c.text);
        ASSERT_EQ(mode.has_value(), c.valid) << c.text;
        // A refused text has no fields to compare.
        if (!mode)
            continue;
        EXPECT_EQ(mode->bytesPerSecond, c.rate) << c.text;
        EXPECT_EQ(mode->stallAt, c.stallAt) << c.text;
    }
}

} // namespace
} // namespace dravo::simdll
