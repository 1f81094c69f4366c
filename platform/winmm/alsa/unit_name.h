// The name a USB unit's card is listed under. snd-usb-audio names a card by the
// unit's USB product string, cut to 31 bytes (possibly inside a UTF-8 character),
// and a unit without one "USB Device 0xVVVV:0xPPPP". Windows' class driver shows such
// a unit as "USB Audio Device", the name the window pre-selects; so does this list.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace dravo::winmm {

inline constexpr std::string_view CLASS_DRIVER_NAME = "USB Audio Device";

// `name` with every byte that is not part of a well-formed UTF-8 character left out.
std::string WellFormedUtf8(std::string_view name);

// True for snd-usb-audio's name of a unit without a product string.
bool IsUnnamedUsbDevice(std::string_view cardName);

// The full product string of card `card`'s USB device from sysfs under `sysfsRoot`
// (class/sound/cardN/device is the USB interface; its parent holds `product`);
// empty when there is none, or `sysfsRoot` is empty.
std::string SysfsProduct(const std::filesystem::path& sysfsRoot, int card);

// The card's name for the device list: "USB Audio Device" for an unnamed USB unit,
// the full product string where sysfs has the one the kernel cut, and never a broken
// UTF-8 sequence. The layer cuts it to the list's length and numbers repeats.
std::string UnitName(std::string_view cardName, int card, const std::filesystem::path& sysfsRoot);

} // namespace dravo::winmm
