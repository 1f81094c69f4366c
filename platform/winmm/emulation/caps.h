// Fills WinMM capability records for a listed device.
#pragma once

#include "platform/api/winapi.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace dravo::winmm {

// Copies the record as far as the caller's size reaches, as WinMM does.
template <class Caps>
void CopyCaps(const Caps& caps, void* destination, UINT size)
{
    std::memcpy(destination, &caps, std::min<std::size_t>(size, sizeof(Caps)));
}

// `name` is already at most MAXPNAMELEN - 1 bytes.
inline void SetProductName(CHAR (&field)[MAXPNAMELEN], const std::string& name)
{
    const std::size_t count = std::min<std::size_t>(name.size(), MAXPNAMELEN - 1);
    std::memcpy(field, name.data(), count);
    field[count] = '\0';
}

inline constexpr WORD MANUFACTURER_UNKNOWN = 0xFFFF; // MM_UNMAPPED
inline constexpr WORD PRODUCT_UNKNOWN = 0xFFFF;
inline constexpr MMVERSION DRIVER_VERSION = 0x0100;

} // namespace dravo::winmm
