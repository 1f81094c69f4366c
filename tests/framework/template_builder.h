// Builds dialog templates byte by byte, in either form, for tests that need
// templates the resource script does not have (malformed ones included).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace afxtest {

// One control. BuildTemplate writes its fields in the layout's order, and the id is cut to 16 bits
// in the classic form.
struct ItemShape {
    std::uint32_t style = 0;
    std::uint32_t exStyle = 0;
    std::int16_t x = 0, y = 0, cx = 0, cy = 0;
    std::uint32_t id = 0;
    // Class: an ordinal (0x80 button ...) or, when className is not empty, a name.
    std::uint16_t classOrdinal = 0x0080;
    std::u16string className;
    // Title: a text, or an ordinal when titleOrdinal is not 0.
    std::u16string title;
    std::uint16_t titleOrdinal = 0;
    // These bytes are written verbatim after the item's count word, without padding.
    std::vector<std::uint8_t> creationData;
};

struct DialogShape {
    // True writes the extended layout, which starts with version 1 and signature 0xFFFF. False
    // writes the classic layout, which starts with the style.
    bool extended = true;
    std::uint32_t style = 0;
    std::uint32_t exStyle = 0;
    std::int16_t x = 0, y = 0, cx = 100, cy = 50;
    std::u16string title;
    bool font = false; // adds DS_SETFONT to the style
    // The font block is written only when `font` is set. The weight, italic and charset bytes
    // appear only in the extended layout.
    std::uint16_t pointSize = 9;
    std::uint16_t weight = 400;
    std::u16string typeface = u"MS UI Gothic";
    std::vector<ItemShape> items;
};

// Appends little-endian values to `bytes`. For example, Word(0x1234) pushes 0x34 then 0x12, and
// Dword writes its low word first.
class TemplateWriter {
public:
    void Word(std::uint16_t value)
    {
        bytes.push_back(static_cast<std::uint8_t>(value & 0xFF));
        bytes.push_back(static_cast<std::uint8_t>(value >> 8));
    }
    void Dword(std::uint32_t value)
    {
        Word(static_cast<std::uint16_t>(value & 0xFFFF));
        Word(static_cast<std::uint16_t>(value >> 16));
    }
    void Short(std::int16_t value) { Word(static_cast<std::uint16_t>(value)); }
    // Writes each UTF-16 unit, then a zero terminator. An empty text therefore becomes exactly two
    // zero bytes.
    void Text(const std::u16string& text)
    {
        for (char16_t unit : text)
            Word(static_cast<std::uint16_t>(unit));
        Word(0);
    }
    // The 0xFFFF marker tells a reader that a number follows in place of text.
    void Ordinal(std::uint16_t value)
    {
        Word(0xFFFF);
        Word(value);
    }
    void Align4()
    {
        // Padding is counted from the start of `bytes`, so alignment is relative to the template's
        // first byte.
        while (bytes.size() % 4 != 0)
            bytes.push_back(0);
    }

    std::vector<std::uint8_t> bytes;
};

// Worked example for an extended template with no items, no font and an empty title. The header is
// 26 bytes (16 bytes, then the count and four shorts). Menu, class and title take 2 bytes each, so
// the total is 32.
inline std::vector<std::uint8_t> BuildTemplate(const DialogShape& shape)
{
    constexpr std::uint32_t kSetFont = 0x40;
    TemplateWriter w;
    // Setting the flag whenever `font` is set is what tells a parser that a font block follows the
    // title.
    const std::uint32_t style = shape.style | (shape.font ? kSetFont : 0u);
    if (shape.extended) {
        w.Word(1);
        w.Word(0xFFFF);
        w.Dword(0); // help id
        w.Dword(shape.exStyle);
        w.Dword(style);
    } else {
        w.Dword(style);
        w.Dword(shape.exStyle);
    }
    // The item count is stored in 16 bits.
    w.Word(static_cast<std::uint16_t>(shape.items.size()));
    w.Short(shape.x);
    w.Short(shape.y);
    w.Short(shape.cx);
    w.Short(shape.cy);
    w.Word(0); // no menu
    w.Word(0); // the standard dialog class
    w.Text(shape.title);
    if (shape.font) {
        w.Word(shape.pointSize);
        if (shape.extended) {
            w.Word(shape.weight);
            w.bytes.push_back(0); // italic
            w.bytes.push_back(1); // charset
        }
        w.Text(shape.typeface);
    }
    for (const ItemShape& item : shape.items) {
        // Every item starts on a 4-byte boundary, so the zero padding depends on the length of
        // what came before.
        w.Align4();
        if (shape.extended) {
            w.Dword(0); // help id
            w.Dword(item.exStyle);
            w.Dword(item.style);
        } else {
            w.Dword(item.style);
            w.Dword(item.exStyle);
        }
        w.Short(item.x);
        w.Short(item.y);
        w.Short(item.cx);
        w.Short(item.cy);
        // The id is 32-bit in the extended layout and 16-bit in the classic one. That is why
        // IDC_STATIC is 0xFFFFFFFF in one form and 0xFFFF in the other.
        if (shape.extended)
            w.Dword(item.id);
        else
            w.Word(static_cast<std::uint16_t>(item.id));
        if (item.className.empty())
            w.Ordinal(item.classOrdinal);
        else
            w.Text(item.className);
        if (item.titleOrdinal != 0)
            w.Ordinal(item.titleOrdinal);
        else
            w.Text(item.title);
        if (shape.extended) {
            w.Word(static_cast<std::uint16_t>(item.creationData.size()));
        } else {
            // The classic count includes its own two bytes. For example, 3 data bytes give 5,
            // while no data gives 0 rather than 2.
            w.Word(item.creationData.empty() ? 0 : static_cast<std::uint16_t>(item.creationData.size() + 2));
        }
        w.bytes.insert(w.bytes.end(), item.creationData.begin(), item.creationData.end());
    }
    return w.bytes;
}

} // namespace afxtest
