// Builds .res bytes by hand for the reader's tests, with every field in reach
// so a test can break exactly one of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <variant>
#include <vector>

namespace dravo::resources::test {

using Bytes = std::vector<std::uint8_t>;
// A type or name: an id, or an ASCII text stored as UTF-16.
using Name = std::variant<std::uint16_t, std::string_view>;

inline void PutWord(Bytes& out, std::uint16_t value)
{
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

inline void PutDword(Bytes& out, std::uint32_t value)
{
    PutWord(out, static_cast<std::uint16_t>(value));
    PutWord(out, static_cast<std::uint16_t>(value >> 16));
}

inline void SetDword(Bytes& out, std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        out[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

inline void PutName(Bytes& out, const Name& name)
{
    if (const auto* id = std::get_if<std::uint16_t>(&name)) {
        PutWord(out, 0xFFFF);
        PutWord(out, *id);
        return;
    }
    for (const char c : std::get<std::string_view>(name)) {
        PutWord(out, static_cast<std::uint8_t>(c));
    }
    PutWord(out, 0);
}

inline void Pad4(Bytes& out)
{
    while (out.size() % 4 != 0) {
        out.push_back(0);
    }
}

// Appends one entry; returns the offset of its header.
inline std::size_t AddEntry(Bytes& out, const Name& type, const Name& name, std::uint16_t language, const Bytes& data)
{
    const std::size_t start = out.size();
    PutDword(out, static_cast<std::uint32_t>(data.size()));
    PutDword(out, 0); // header size, set below
    PutName(out, type);
    PutName(out, name);
    Pad4(out);
    PutDword(out, 0);     // data version
    PutWord(out, 0x1030); // memory flags
    PutWord(out, language);
    PutDword(out, 0); // version
    PutDword(out, 0); // characteristics
    SetDword(out, start + 4, static_cast<std::uint32_t>(out.size() - start));
    out.insert(out.end(), data.begin(), data.end());
    Pad4(out);
    return start;
}

// The empty entry that starts every .res file.
inline Bytes NewResFile()
{
    Bytes out;
    AddEntry(out, std::uint16_t{0}, std::uint16_t{0}, 0, {});
    return out;
}

// One string-table block's data: 16 counted UTF-16 strings, "" for an empty slot.
inline Bytes StringBlock(const std::vector<std::string_view>& texts)
{
    Bytes out;
    for (std::size_t i = 0; i < 16; ++i) {
        const std::string_view text = i < texts.size() ? texts[i] : std::string_view();
        PutWord(out, static_cast<std::uint16_t>(text.size()));
        for (const char c : text) {
            PutWord(out, static_cast<std::uint8_t>(c));
        }
    }
    return out;
}

} // namespace dravo::resources::test
