// Window texts from ANSI bytes, access-key marks, and dialog units.
#include "platform/framework/ansi_text.h"
#include "platform/framework/dialog_units.h"

#include <gtest/gtest.h>

namespace {

// "USB Audio Device" in Japanese, as Shift-JIS bytes (code page 932).
const std::string kShiftJisName("\x55\x53\x42\x20\x83\x49\x81\x5B\x83\x66\x83\x42\x83\x49\x20\x83\x66\x83\x6F\x83"
                                "\x43\x83\x58",
                                23);

TEST(AnsiText, ValidUtf8IsShownAsItIs)
{
    for (const std::string text :
         {"Lumora", "USB Audio Device (2)", "\xC3\xA9t\xC3\xA9", "\xE3\x82\xAA", "\xF0\x9F\x8E\xB8", ""}) {
        EXPECT_TRUE(afx::IsValidUtf8(text)) << text;
        EXPECT_EQ(afx::AnsiToDisplayUtf8(text), text);
    }
}

TEST(AnsiText, OtherBytesAreShownAsLatin1)
{
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"ShiftJis", kShiftJisName},
        {"Overlong", std::string("\xC0\xAF", 2)},
        {"Surrogate", std::string("\xED\xA0\x80", 3)},
        {"AboveUnicode", std::string("\xF4\x90\x80\x80", 4)},
        {"CutSequence", std::string("ab\xE3\x82", 4)},
        {"LoneContinuation", std::string("\x80", 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(afx::IsValidUtf8(c.bytes));
        const std::string shown = afx::AnsiToDisplayUtf8(c.bytes);
        EXPECT_TRUE(afx::IsValidUtf8(shown));
        // One character per byte: ASCII stays, every other byte takes two in UTF-8.
        std::size_t high = 0;
        for (char ch : c.bytes)
            high += static_cast<unsigned char>(ch) >= 0x80;
        EXPECT_EQ(shown.size(), c.bytes.size() + high);
    }
    // 0x83 0x49 shows as U+0083 U+0049.
    EXPECT_EQ(afx::AnsiToDisplayUtf8(std::string("\x83\x49", 2)), "\xC2\x83I");
}

TEST(AnsiText, AccessKeyMarks)
{
    EXPECT_EQ(afx::StripAccessKeyMarks("MIDI IN"), "MIDI IN");
    EXPECT_EQ(afx::StripAccessKeyMarks("&Close"), "Close");
    EXPECT_EQ(afx::StripAccessKeyMarks("About Lumora Updater(&A)..."), "About Lumora Updater(A)...");
    EXPECT_EQ(afx::StripAccessKeyMarks("Tom && Jerry"), "Tom & Jerry");
    EXPECT_EQ(afx::StripAccessKeyMarks("trailing&"), "trailing");
}

TEST(DialogUnits, BaseUnitsFromTheAlphabetExtent)
{
    // The width of 52 letters over 26, truncated, then halved rounding up.
    struct Case {
        int extent, expected;
    };
    for (const Case c : {Case{385, 7}, Case{312, 6}, Case{337, 6}, Case{338, 7}, Case{390, 8}})
        EXPECT_EQ(afx::BaseUnitsFromFont(c.extent, 14).x, c.expected) << c.extent;
    EXPECT_EQ(afx::BaseUnitsFromFont(385, 14).y, 14);
}

TEST(DialogUnits, ScaleRoundsHalfAwayFromZero)
{
    struct Case {
        int number, numerator, denominator, expected;
    };
    const Case cases[] = {
        {239, 7, 4, 418}, {161, 14, 8, 282}, {14, 14, 8, 25}, {1, 1, 2, 1}, {3, 1, 2, 2},
        {-1, 1, 2, -1},   {-3, 1, 2, -2},    {5, -1, 2, -3},  {7, 0, 4, 0}, {7, 3, 0, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(afx::ScaleRounded(c.number, c.numerator, c.denominator), c.expected)
            << c.number << " * " << c.numerator << " / " << c.denominator;
}

TEST(DialogUnits, FramesConvertPositionAndSizeEachOnItsOwn)
{
    const afx::DialogBaseUnits units{7, 14};
    // Execute of template 103: 119, 138, 50 x 16.
    EXPECT_EQ(afx::DialogRectToPixels(119, 138, 50, 16, units), (afx::PixelRect{208, 242, 88, 28}));
    // The progress bar: 14 units high is 24.5 pixels, which rounds up.
    EXPECT_EQ(afx::DialogRectToPixels(7, 107, 225, 14, units), (afx::PixelRect{12, 187, 394, 25}));
    // With base units 6 and 12, one unit is 1.5 pixels: position and size both
    // round to 2, where converting the right edge would make the size 1.
    EXPECT_EQ(afx::DialogRectToPixels(1, 1, 1, 1, afx::DialogBaseUnits{6, 12}), (afx::PixelRect{2, 2, 2, 2}));
}

} // namespace
