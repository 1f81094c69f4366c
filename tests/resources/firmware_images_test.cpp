// Contents of the firmware images the build embeds. With the stand-in images
// (no UPDATER_IMAGES_DIR) the generator's promises are checked as well.
#include <algorithm>
#include <bitset>
#include <cstdint>
#include <set>
#include <span>
#include <vector>

#include <gtest/gtest.h>
#include <zlib.h>

#include "platform/api/winapi.h"

namespace {

std::span<const std::uint8_t> Image(int id)
{
    const HRSRC found = FindResourceA(nullptr, MAKEINTRESOURCEA(id), "BIN");
    if (found == nullptr) {
        return {};
    }
    const auto* data = static_cast<const std::uint8_t*>(LockResource(LoadResource(nullptr, found)));
    return {data, SizeofResource(nullptr, found)};
}

constexpr std::size_t STAMP_OFFSET = 0x22FFC;
constexpr int IDS[] = {129, 133, 136, 139, 142};

TEST(FirmwareImages, StampEndsImage142)
{
    const auto image = Image(142);
    ASSERT_EQ(image.size(), 0x23000u);
    ASSERT_EQ(STAMP_OFFSET + 4, image.size());
#ifdef UPDATER_STAND_IN_IMAGES
    const std::uint8_t stamp[] = {0x31, 0x2E, 0x30, 0x30};
    EXPECT_TRUE(std::equal(std::begin(stamp), std::end(stamp), image.begin() + STAMP_OFFSET));
#else
    GTEST_SKIP() << "the maker's images carry their own stamp";
#endif
}

#ifdef UPDATER_STAND_IN_IMAGES

TEST(StandInImages, EveryByteValueInEveryImage)
{
    for (const int id : IDS) {
        SCOPED_TRACE(id);
        std::bitset<256> seen;
        for (const std::uint8_t b : Image(id)) {
            seen.set(b);
        }
        EXPECT_TRUE(seen.all()) << seen.count() << " values";
    }
}

// Pinned, so that any change of the generator shows; update with the generator only.
TEST(StandInImages, SameBytesOnEveryBuild)
{
    struct Pin {
        int id;
        uLong crc;
    };
    const Pin pins[] = {
        {129, 0xef51684dUL}, {133, 0x68a34c8fUL}, {136, 0xf0a0c3a7UL}, {139, 0xe0984971UL}, {142, 0x4b5ddc33UL},
    };
    for (const Pin& pin : pins) {
        SCOPED_TRACE(pin.id);
        const auto image = Image(pin.id);
        EXPECT_EQ(crc32(crc32(0L, Z_NULL, 0), image.data(), static_cast<uInt>(image.size())), pin.crc);
    }
}

// A chunk written at the wrong offset, or the wrong image, must show in a flash dump.
TEST(StandInImages, NoTwoChunksAlike)
{
    constexpr std::size_t CHUNK = 4096;
    std::set<std::vector<std::uint8_t>> chunks;
    std::size_t count = 0;
    for (const int id : IDS) {
        const auto image = Image(id);
        for (std::size_t at = 0; at < image.size(); at += CHUNK) {
            const auto chunk = image.subspan(at, std::min(CHUNK, image.size() - at));
            chunks.emplace(chunk.begin(), chunk.end());
            ++count;
        }
    }
    EXPECT_EQ(count, 4u + 35u + 113u + 789u + 1u);
    EXPECT_EQ(chunks.size(), count);
}

#endif

} // namespace
