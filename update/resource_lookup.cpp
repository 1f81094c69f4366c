#include "update/resource_lookup.h"

#include "platform/api/winapi.h"

#include <array>

namespace dravo {

FirmwareImage FindFirmwareImage(int id)
{
    // A null module names the executable itself. Images are never freed:
    // they live as long as the loaded program.
    HRSRC found = FindResourceA(nullptr, MAKEINTRESOURCEA(id), "BIN");
    if (found == nullptr)
        return {nullptr, 0};
    HGLOBAL loaded = LoadResource(nullptr, found);
    if (loaded == nullptr)
        return {nullptr, 0};
    const void* data = LockResource(loaded);
    const DWORD size = SizeofResource(nullptr, found);
    if (data == nullptr || size == 0)
        return {nullptr, 0};
    return {static_cast<const std::uint8_t*>(data), static_cast<std::uint32_t>(size)};
}

std::string LoadWindowText(unsigned id)
{
    // The longest window text is well under this; LoadStringA truncates anything longer.
    std::array<char, 512> buffer{};
    const int length = LoadStringA(nullptr, id, buffer.data(), static_cast<int>(buffer.size()));
    if (length <= 0)
        return {};
    return std::string(buffer.data(), static_cast<std::size_t>(length));
}

} // namespace dravo
