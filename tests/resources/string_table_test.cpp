// String-table blocks: slot arithmetic, empty slots and malformed blocks.
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "platform/resources/string_table.h"
#include "tests/resources/res_builder.h"

namespace dravo::resources {
namespace {

using test::AddEntry;
using test::Bytes;
using test::StringBlock;

std::string Ascii(std::span<const std::uint8_t> utf16le)
{
    std::string out;
    for (std::size_t i = 0; i + 1 < utf16le.size(); i += 2) {
        out.push_back(static_cast<char>(utf16le[i]));
    }
    return out;
}

TEST(StringTable, IdSelectsBlockAndSlot)
{
    Bytes bytes = test::NewResFile();
    // Block 7 holds ids 96..111, block 8 ids 112..127.
    AddEntry(bytes, std::uint16_t{6}, std::uint16_t{7}, 1033,
             StringBlock({"s96", "", "", "", "", "s101", "", "", "", "", "", "", "", "", "", "s111"}));
    AddEntry(bytes, std::uint16_t{6}, std::uint16_t{8}, 1033, StringBlock({"s112"}));
    const ResFile file(bytes);
    ASSERT_TRUE(file.Valid());

    struct Case {
        std::uint32_t id;
        const char* text; // nullptr: not found
    };
    const Case cases[] = {
        {96, "s96"},        {101, "s101"}, {111, "s111"}, {112, "s112"}, {100, nullptr}, // empty slot
        {113, nullptr},     // empty slot of a present block
        {95, nullptr},      // block 6 missing
        {0, nullptr},       // block 1 missing
        {0x10070, nullptr}, // would wrap onto block 7 if ids were cut to 16 bits
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const auto text = FindString(file, c.id);
        if (c.text == nullptr) {
            EXPECT_FALSE(text);
        } else {
            ASSERT_TRUE(text);
            EXPECT_EQ(Ascii(*text), c.text);
        }
    }
    EXPECT_TRUE(FindString(file, 101, 1033));
    EXPECT_FALSE(FindString(file, 101, 1041));
}

TEST(StringTable, MalformedBlocksFindNothing)
{
    const Bytes good = StringBlock({"ab", "cde"});
    ASSERT_EQ(Ascii(*StringInBlock(good, 1)), "cde");
    EXPECT_FALSE(StringInBlock(good, 16));

    // Cut inside the second string: the first is still there, the second is not.
    Bytes cut(good.begin(), good.begin() + 2 + 4 + 2 + 3);
    cut.shrink_to_fit();
    EXPECT_EQ(Ascii(*StringInBlock(cut, 0)), "ab");
    EXPECT_FALSE(StringInBlock(cut, 1));
    EXPECT_FALSE(StringInBlock(cut, 15));

    // A count that runs past the end of the block.
    Bytes huge = good;
    huge[0] = 0xFF;
    huge[1] = 0xFF;
    EXPECT_FALSE(StringInBlock(huge, 0));
    EXPECT_FALSE(StringInBlock(huge, 1));

    // A block with only 15 slots has no slot 15.
    Bytes short15(good.begin(), good.end() - 2);
    EXPECT_FALSE(StringInBlock(short15, 15));
    EXPECT_FALSE(StringInBlock({}, 0));
}

} // namespace
} // namespace dravo::resources
