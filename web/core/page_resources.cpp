/*
 * Holds the fetched resource file for the page and answers image and string-table lookups from it,
 * also under the names FindFirmwareImage and LoadWindowText that the rest of the program calls.
 * SetPageResources takes ownership of the malloc buffer and parses it. It accepts the file only
 * when every write step of the flash plan finds a non-empty image; until then every lookup returns
 * nothing.
 */
#include "web/core/page_resources.h"

#include "platform/resources/res_file.h"
#include "platform/resources/string_table.h"
#include "text/utf8.h"
#include "update/flash_plan.h"

#include <cstdlib>
#include <utility>

namespace dravo {

// The page has no Win32 resources: the names every build links resolve to the
// fetched file here.
FirmwareImage FindFirmwareImage(int id)
{
    return web::FindPageImage(id);
}

std::string LoadWindowText(unsigned id)
{
    return web::LoadPageText(id);
}

} // namespace dravo

namespace dravo::web {

namespace {

struct PageResources {
    OwnedBytes bytes;
    resources::ResFile file;
    bool valid = false;
};

PageResources& Held()
{
    static PageResources held;
    return held;
}

FirmwareImage ImageIn(const resources::ResFile& file, int id)
{
    // Resource ids are 16-bit, so anything outside 1 to 0xFFFF finds nothing.
    if (id <= 0 || id > 0xFFFF)
        return {nullptr, 0};
    const auto entry = file.Find(resources::ResKey::Name("BIN"), resources::ResKey::Id(static_cast<std::uint16_t>(id)));
    if (!entry || entry->data.empty())
        return {nullptr, 0};
    return {entry->data.data(), static_cast<std::uint32_t>(entry->data.size())};
}

} // namespace

void FreeBytes::operator()(std::uint8_t* bytes) const
{
    std::free(bytes);
}

bool SetPageResources(OwnedBytes bytes, std::size_t length)
{
    PageResources& held = Held();
    // Cleared first, so a file that fails any check leaves the page with no resources rather than
    // the previous ones.
    held.valid = false;
    // The parsed file is dropped before the old buffer is freed, because it points into that
    // buffer.
    held.file = resources::ResFile();
    held.bytes = std::move(bytes);
    if (!held.bytes)
        return false;
    held.file = resources::ResFile({held.bytes.get(), length});
    if (!held.file.Valid())
        return false;
    for (const FlashStep& step : FLASH_PLAN) {
        if (step.operation == FLASH_WRITE && ImageIn(held.file, static_cast<int>(step.imageId)).data == nullptr)
            return false;
    }
    held.valid = true;
    return true;
}

bool HavePageResources()
{
    return Held().valid;
}

FirmwareImage FindPageImage(int id)
{
    const PageResources& held = Held();
    if (!held.valid)
        return {nullptr, 0};
    return ImageIn(held.file, id);
}

std::string LoadPageText(unsigned id)
{
    const PageResources& held = Held();
    if (!held.valid || id > 0xFFFF)
        return {};
    const auto units = resources::FindString(held.file, id);
    if (!units)
        return {};
    std::string text;
    const std::span<const std::uint8_t> bytes = *units;
    // The string is UTF-16 little-endian: each byte pair is one unit, and a high surrogate
    // followed by a low one combines into one code point, with i stepping past both. An unpaired
    // surrogate is appended as it stands, and an odd last byte is ignored.
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        char32_t unit = static_cast<char32_t>(bytes[i] | (bytes[i + 1] << 8));
        if (text::IsHighSurrogate(unit) && i + 3 < bytes.size()) {
            const auto low = static_cast<char32_t>(bytes[i + 2] | (bytes[i + 3] << 8));
            if (text::IsLowSurrogate(low)) {
                unit = text::CombineSurrogates(unit, low);
                i += 2;
            }
        }
        text::AppendUtf8(text, unit);
    }
    return text;
}

ResourceAccess PageResourceAccess()
{
    ResourceAccess access;
    access.findImage = FindPageImage;
    access.loadText = LoadPageText;
    access.standIn = ProgramStandInRule();
    return access;
}

} // namespace dravo::web
