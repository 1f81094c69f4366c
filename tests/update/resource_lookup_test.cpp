/*
 * Checks lookups of embedded resources: firmware ids yield their bytes and size read in place, ids
 * without an image yield null data and size zero, and window texts load by id with unknown ids
 * giving an empty string.
 */
#include "res/resource.h"
#include "tests/support/window_texts.h"
#include "update/resource_lookup.h"

#include <gtest/gtest.h>

namespace dravo {
namespace {

TEST(FindFirmwareImage, FindsTheFiveImagesInPlace)
{
    struct Case {
        int id;
        std::uint32_t size;
    };
    const Case cases[] = {{129, 462232}, {133, 16384}, {136, 3231744}, {139, 4096}, {142, 143360}};
    for (const Case& c : cases) {
        const FirmwareImage image = FindFirmwareImage(c.id);
        ASSERT_NE(image.data, nullptr) << c.id;
        EXPECT_EQ(image.size, c.size) << c.id;
        // Read in place: every lookup gives the same bytes, not a copy.
        EXPECT_EQ(FindFirmwareImage(c.id).data, image.data) << c.id;
    }
}

TEST(FindFirmwareImage, Image142EndsWithTheVersionStamp)
{
    const FirmwareImage image = FindFirmwareImage(IDR_BIN_142);
    ASSERT_EQ(image.size, 0x23000u);
    // 0x22FFC is 0x23000 minus 4, so the stamp is the image's last four bytes.
    const std::uint8_t* stamp = image.data + 0x22FFC;
    EXPECT_EQ(std::string(stamp, stamp + 4), "1.00");
}

TEST(FindFirmwareImage, UnknownIdGivesNothing)
{
    // 128, 130 and 143 sit next to known ids, so near misses must also find nothing.
    for (const int id : {0, 128, 130, 143, 0xFFFF}) {
        const FirmwareImage image = FindFirmwareImage(id);
        EXPECT_EQ(image.data, nullptr) << id;
        EXPECT_EQ(image.size, 0u) << id;
    }
}

TEST(LoadWindowText, LoadsEveryWindowText)
{
    for (const auto& t : testdata::WINDOW_TEXTS)
        EXPECT_EQ(LoadWindowText(t.id), t.text) << t.id;
    EXPECT_EQ(LoadWindowText(121), "");
    EXPECT_EQ(LoadWindowText(0), "");
}

} // namespace
} // namespace dravo
