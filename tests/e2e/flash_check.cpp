/*
 * Checks a raw flash dump from an end-to-end run against the expected firmware images.
 * ReadFlashDump loads the dump file's bytes. FlashHoldsTheImages looks up each image with
 * FindFirmwareImage and compares it with the bytes at its fixed address, marking those bytes as
 * written. It then requires every unmarked byte to read as erased and image 129 to end no later
 * than image 139's start.
 */
#include "tests/e2e/flash_check.h"

#include "update/resource_lookup.h"

#include <array>
#include <fstream>
#include <iterator>

namespace dravo::test {
namespace {

struct Placement {
    int imageId;
    std::uint32_t address;
};

// Where the plan writes each image, independent of the plan's own table.
constexpr std::array<Placement, 5> PLACEMENTS{{
    {133, 0x3FC000},
    {142, 0x000000},
    {129, 0x023000},
    {136, 0x0A5000},
    {139, 0x0A4000},
}};
constexpr std::uint32_t MAIN_REGION_IMAGE_139 = 0x0A4000;
constexpr std::uint8_t ERASED = 0xFF;

} // namespace

std::vector<std::uint8_t> ReadFlashDump(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    // A file that cannot be opened gives an empty vector, which the size check in
    // FlashHoldsTheImages then rejects.
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

testing::AssertionResult FlashHoldsTheImages(std::span<const std::uint8_t> flash)
{
    if (flash.size() != UNIT_FLASH_SIZE)
        return testing::AssertionFailure() << "the dump has " << flash.size() << " bytes, not " << UNIT_FLASH_SIZE;
    // Records which bytes some image covers, so that only bytes no image covers are required to be
    // erased.
    std::vector<bool> written(flash.size(), false);
    std::uint32_t image129End = 0;
    for (const Placement& place : PLACEMENTS) {
        const FirmwareImage image = FindFirmwareImage(place.imageId);
        if (image.data == nullptr || image.size == 0)
            return testing::AssertionFailure() << "image " << place.imageId << " is not in the program";
        // Widened to 64 bits so that address plus size cannot wrap around and slip past the bound.
        if (std::uint64_t{place.address} + image.size > flash.size())
            return testing::AssertionFailure() << "image " << place.imageId << " does not fit the flash";
        for (std::uint32_t i = 0; i < image.size; ++i) {
            if (flash[place.address + i] != image.data[i]) {
                return testing::AssertionFailure() << "image " << place.imageId << " differs at offset " << i
                                                   << " (flash address 0x" << std::hex << place.address + i << ")";
            }
            written[place.address + i] = true;
        }
        if (place.imageId == 129)
            image129End = place.address + image.size;
    }
    // With image 129 at 0x023000, its size may be at most 0x81000 bytes to end by 0x0A4000.
    if (image129End == 0 || image129End > MAIN_REGION_IMAGE_139)
        return testing::AssertionFailure() << "image 129 ends past image 139's block";
    for (std::uint32_t a = 0; a < flash.size(); ++a) {
        if (!written[a] && flash[a] != ERASED) {
            // Only labels the message; any stray byte fails the check wherever it lies.
            const bool gap = a >= image129End && a < MAIN_REGION_IMAGE_139;
            return testing::AssertionFailure()
                   << "flash address 0x" << std::hex << a << " holds 0x" << int{flash[a]}
                   << " where nothing was written" << (gap ? " (between image 129 and image 139)" : "");
        }
    }
    return testing::AssertionSuccess();
}

} // namespace dravo::test
