// The UTF-8 encoder: the number of bytes changes exactly at U+0080, U+0800 and
// U+10000; surrogates are told apart at their edges and a pair combines into
// the code point it stands for; what is no character comes out as U+FFFD. How
// each caller treats a surrogate without its other half is tested with the
// caller (tests/record/json_line_test.cpp, tests/framework/template_parse_test.cpp).
#include "text/utf8.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace dravo::text {
namespace {

// Encodes one code point into an empty string, so each check compares exactly the bytes of that
// one point.
std::string Utf8(char32_t code)
{
    std::string out;
    AppendUtf8(out, code);
    return out;
}

struct EncodeCase {
    char32_t code;
    std::string bytes;
};

class Encoding : public testing::TestWithParam<EncodeCase> {};

TEST_P(Encoding, GivesTheBytesOfTheCodePoint)
{
    EXPECT_EQ(Utf8(GetParam().code), GetParam().bytes);
}

// Each row sits at one side of a length edge or inside a range. For U+0080 the eleven bits 00010
// 000000 go into 110xxxxx 10xxxxxx, giving C2 80. U+0000 is built with std::string(1, '\0')
// because a string literal would stop at the NUL.
INSTANTIATE_TEST_SUITE_P(LengthEdges, Encoding,
                         testing::Values(EncodeCase{0x0000, std::string(1, '\0')}, EncodeCase{0x0041, "A"},
                                         EncodeCase{0x007F, "\x7F"}, EncodeCase{0x0080, "\xC2\x80"},
                                         EncodeCase{0x00E9, "\xC3\xA9"}, EncodeCase{0x07FF, "\xDF\xBF"},
                                         EncodeCase{0x0800, "\xE0\xA0\x80"}, EncodeCase{0x30AA, "\xE3\x82\xAA"},
                                         EncodeCase{0xD7FF, "\xED\x9F\xBF"}, EncodeCase{0xE000, "\xEE\x80\x80"},
                                         EncodeCase{0xFFFD, "\xEF\xBF\xBD"}, EncodeCase{0xFFFF, "\xEF\xBF\xBF"},
                                         EncodeCase{0x10000, "\xF0\x90\x80\x80"},
                                         EncodeCase{0x1F3B8, "\xF0\x9F\x8E\xB8"},
                                         EncodeCase{0x10FFFF, "\xF4\x8F\xBF\xBF"}),
                         [](const testing::TestParamInfo<EncodeCase>& row) {
                             // U%04X gives at most seven characters, as U10FFFF, well inside the
                             // buffer; gtest needs each name unique and made of letters and
                             // digits, which a hex code point gives.
                             char name[16];
                             std::snprintf(name, sizeof name, "U%04X", static_cast<unsigned>(row.param.code));
                             return std::string(name);
                         });

TEST(Utf8, EachLengthEndsWhereTheNextBegins)
{
    EXPECT_EQ(Utf8(0x7F).size(), 1u);
    EXPECT_EQ(Utf8(0x80).size(), 2u);
    EXPECT_EQ(Utf8(0x7FF).size(), 2u);
    EXPECT_EQ(Utf8(0x800).size(), 3u);
    EXPECT_EQ(Utf8(0xFFFF).size(), 3u);
    EXPECT_EQ(Utf8(0x10000).size(), 4u);
    EXPECT_EQ(Utf8(0x10FFFF).size(), 4u);
}

TEST(Utf8, AppendsToWhatIsThere)
{
    std::string out = "a";
    AppendUtf8(out, 0xE9);
    AppendUtf8(out, 0x1F3B8);
    AppendUtf8(out, 'b');
    // The literal is split because \xB8b would be read as one longer hex escape.
    EXPECT_EQ(out, "a\xC3\xA9\xF0\x9F\x8E\xB8"
                   "b");
}

TEST(Utf8, WhatIsNoCharacterComesOutAsTheReplacementCharacter)
{
    // Surrogates at both ends of their range, the first value past U+10FFFF and values far beyond
    // it up to the all-ones 32-bit value; each must give EF BF BD, the encoding of U+FFFD.
    for (const char32_t code : {char32_t{0xD800}, char32_t{0xDBFF}, char32_t{0xDC00}, char32_t{0xDFFF},
                                char32_t{0x110000}, char32_t{0x7FFFFFFF}, char32_t{0xFFFFFFFF}})
        EXPECT_EQ(Utf8(code), "\xEF\xBF\xBD") << std::hex << static_cast<unsigned long>(code);
}

TEST(Surrogates, AreToldApartAtTheirEdges)
{
    EXPECT_FALSE(IsSurrogate(0xD7FF));
    EXPECT_FALSE(IsHighSurrogate(0xD7FF));
    EXPECT_TRUE(IsHighSurrogate(0xD800));
    EXPECT_TRUE(IsHighSurrogate(0xDBFF));
    EXPECT_FALSE(IsLowSurrogate(0xDBFF));
    EXPECT_FALSE(IsHighSurrogate(0xDC00));
    EXPECT_TRUE(IsLowSurrogate(0xDC00));
    EXPECT_TRUE(IsLowSurrogate(0xDFFF));
    EXPECT_FALSE(IsLowSurrogate(0xE000));
    EXPECT_FALSE(IsSurrogate(0xE000));
    for (const char32_t unit : {char32_t{0xD800}, char32_t{0xDBFF}, char32_t{0xDC00}, char32_t{0xDFFF}})
        EXPECT_TRUE(IsSurrogate(unit)) << std::hex << static_cast<unsigned long>(unit);
}

TEST(Surrogates, APairCombinesIntoTheCodePointPastU10000)
{
    // The values fit 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00): for D83C DFB8, 0x3C << 10
    // is 0xF000, and adding 0x3B8 and 0x10000 gives 0x1F3B8.
    EXPECT_EQ(CombineSurrogates(0xD800, 0xDC00), char32_t{0x10000});
    EXPECT_EQ(CombineSurrogates(0xD800, 0xDFFF), char32_t{0x103FF});
    EXPECT_EQ(CombineSurrogates(0xD83C, 0xDFB8), char32_t{0x1F3B8}); // a guitar
    EXPECT_EQ(CombineSurrogates(0xDBFF, 0xDC00), char32_t{0x10FC00});
    EXPECT_EQ(CombineSurrogates(0xDBFF, 0xDFFF), char32_t{0x10FFFF});
    std::string out;
    // A combined pair then encodes to the same four bytes as the code point given directly in the
    // Encoding table.
    AppendUtf8(out, CombineSurrogates(0xD83C, 0xDFB8));
    EXPECT_EQ(out, "\xF0\x9F\x8E\xB8");
}

} // namespace
} // namespace dravo::text
