#include "res/resource.h"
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
    const std::uint8_t* stamp = image.data + 0x22FFC;
    EXPECT_EQ(std::string(stamp, stamp + 4), "1.00");
}

TEST(FindFirmwareImage, UnknownIdGivesNothing)
{
    for (const int id : {0, 128, 130, 143, 0xFFFF}) {
        const FirmwareImage image = FindFirmwareImage(id);
        EXPECT_EQ(image.data, nullptr) << id;
        EXPECT_EQ(image.size, 0u) << id;
    }
}

TEST(LoadWindowText, LoadsTheTextsTheUpdateShows)
{
    struct Case {
        unsigned id;
        const char* text;
    };
    const Case cases[] = {
        {IDS_TIMEOUT_ERROR1, "Time out error(1)"},
        {IDS_TIMEOUT_ERROR2, "Time out error(2)"},
        {IDS_TIMEOUT_ERROR3, "Time out error(3)"},
        {IDS_ILLEGAL_DEVICE, "Illegal device connected."},
        {IDS_SET_UPDATE_MODE, "Please set the Version update mode."},
        {IDS_TRANSFER_ERROR, "Transfer error occurred."},
        {IDS_UPDATE_COMPLETED, "Version update completed."},
        {IDS_CANT_OPEN_MIDI_OUT, "Can't open MIDI Out device."},
        {IDS_ERASING_FLASH, "Erasing Flash memory."},
        {IDS_DATA_TRANSMIT, "Data transmit  %d / %d "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LoadWindowText(c.id), c.text) << c.id;
    EXPECT_EQ(LoadWindowText(117), "");
    EXPECT_EQ(LoadWindowText(0), "");
}

} // namespace
} // namespace dravo
