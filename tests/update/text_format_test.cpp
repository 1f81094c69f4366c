/*
 * Tests FormatText, which fills a caller's buffer from a pattern with %d, %X and %% and returns
 * the length written. Arguments are taken in order. A placeholder with no argument left stays as
 * written, and so does any other % sequence. Output is cut to fit the buffer, with a terminating
 * zero after the text.
 */
#include "update/text_format.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <string>
#include <vector>

namespace dravo {
namespace {

std::string Format(std::string_view pattern, std::vector<std::int64_t> args, std::size_t size = 128)
{
    // Prefilling with '#' means the zero checked below must have been written by FormatText, not
    // left over from the buffer.
    std::vector<char> out(size, '#');
    const std::size_t length = FormatText(out, pattern, args);
    EXPECT_LT(length, size);
    EXPECT_EQ(out[length], '\0');
    return std::string(out.data(), length);
}

TEST(FormatText, FillsTheWindowTexts)
{
    struct Case {
        std::string_view pattern;
        std::vector<std::int64_t> args;
        std::string expected;
    };
    const Case cases[] = {
        {"Data transmit  %d / %d ", {0, 16384}, "Data transmit  0 / 16384 "},
        {"Data transmit  %d / %d ", {3227648, 3231744}, "Data transmit  3227648 / 3231744 "},
        {"Erasing Flash memory 0x%X size %d", {0x3FC000, 16384}, "Erasing Flash memory 0x3FC000 size 16384"},
        {"%d/%d", {0, 9}, "0/9"},
        {"%d", {-42}, "-42"},
        {"%d", {INT64_MIN}, "-9223372036854775808"},
        {"%X", {0}, "0"},
        {"%X", {0xFFFFFFFF}, "FFFFFFFF"},
        {"100%%", {}, "100%"},
        {"no argument %d left", {}, "no argument %d left"},
        {"%s and %n stay as written", {1, 2}, "%s and %n stay as written"},
        {"trailing %", {}, "trailing %"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Format(c.pattern, c.args), c.expected) << c.pattern;
}

TEST(FormatText, CutsToTheBuffer)
{
    // A 10-byte buffer holds 9 characters plus the terminator, giving "Data tran"; a 1-byte buffer
    // leaves room only for the terminator.
    EXPECT_EQ(Format("Data transmit  %d / %d ", {4096, 16384}, 10), "Data tran");
    EXPECT_EQ(Format("%d", {123456}, 4), "123");
    EXPECT_EQ(Format("abc", {}, 1), "");
    // Nothing to write into: nothing written.
    EXPECT_EQ(FormatText(std::span<char>{}, "abc", {}), 0u);
}

} // namespace
} // namespace dravo
