#include "platform/winmm/alsa/unit_name.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <fstream>

namespace dravo::winmm {

namespace {

// snd-usb-audio's card name holds 31 bytes; a product string cut there ends within
// the last character's bytes of that.
constexpr std::size_t KERNEL_NAME_BYTES = 31;
constexpr std::size_t LONGEST_CHARACTER = 4;

// Length of the well-formed UTF-8 character at the start of `bytes`, 0 when it is not one.
std::size_t CharacterLength(std::string_view bytes)
{
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
    const std::uint8_t lead = byte(0);
    if (lead < 0x80)
        return 1;
    std::size_t length = 0;
    std::uint8_t low = 0x80;  // the second byte's range, narrower where overlong forms
    std::uint8_t high = 0xBF; // and surrogates would start
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (bytes.size() < length || byte(1) < low || byte(1) > high)
        return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80)
            return 0;
    }
    return length;
}

bool HexDigits(std::string_view text)
{
    if (text.empty() || text.size() > 4)
        return false;
    for (const char c : text) {
        const bool digit = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!digit)
            return false;
    }
    return true;
}

// One id as the kernel prints it with "%#04x": "0x1234", "0x0a", and "0000" for zero.
bool UsbId(std::string_view text)
{
    if (text.starts_with("0x"))
        return HexDigits(text.substr(2));
    return text.size() == 4 && HexDigits(text);
}

} // namespace

std::string WellFormedUtf8(std::string_view name)
{
    std::string kept;
    kept.reserve(name.size());
    while (!name.empty()) {
        const std::size_t length = CharacterLength(name);
        if (length == 0) {
            name.remove_prefix(1);
            continue;
        }
        kept.append(name.substr(0, length));
        name.remove_prefix(length);
    }
    return kept;
}

bool IsUnnamedUsbDevice(std::string_view cardName)
{
    constexpr std::string_view PREFIX = "USB Device ";
    if (!cardName.starts_with(PREFIX))
        return false;
    const std::string_view ids = cardName.substr(PREFIX.size());
    const std::size_t colon = ids.find(':');
    return colon != std::string_view::npos && UsbId(ids.substr(0, colon)) && UsbId(ids.substr(colon + 1));
}

std::string SysfsProduct(const std::filesystem::path& sysfsRoot, int card)
{
    if (sysfsRoot.empty() || card < 0)
        return {};
    // "device/.." is resolved by the system, through the link: the USB device above
    // the interface the sound card hangs on.
    const std::filesystem::path product = sysfsRoot / "class" / "sound" / ("card" + std::to_string(card)) / "device" /
                                          ".." / "product";
    std::ifstream file(product, std::ios::binary);
    if (!file)
        return {};
    // A USB string descriptor holds at most 126 UTF-16 units, 378 bytes as UTF-8.
    std::array<char, 512> buffer{};
    file.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    std::string_view text(buffer.data(), static_cast<std::size_t>(file.gcount()));
    text = text.substr(0, text.find('\0'));
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.remove_suffix(1);
    return WellFormedUtf8(text);
}

std::string UnitName(std::string_view cardName, int card, const std::filesystem::path& sysfsRoot)
{
    if (IsUnnamedUsbDevice(cardName))
        return std::string(CLASS_DRIVER_NAME);
    std::string name = WellFormedUtf8(cardName);
    // Only a product string the card's name was cut from: a card renamed by a driver
    // quirk keeps its own name.
    if (cardName.size() + LONGEST_CHARACTER <= KERNEL_NAME_BYTES || name.empty())
        return name;
    const std::string product = SysfsProduct(sysfsRoot, card);
    if (product.size() > name.size() && product.starts_with(name))
        return product;
    return name;
}

} // namespace dravo::winmm
