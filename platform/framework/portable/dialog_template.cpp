/*
 * Parses dialog templates, classic or extended, into a DialogTemplate with its controls, and turns
 * parsed fields into usable names, IDs and text. The bounds-checked little-endian Reader supplies
 * every field. ParseDialogTemplate reads the header, menu, class, title and optional font, then
 * each control through ReadItem, which first aligns to four bytes. A failed step returns
 * Truncated, UnterminatedText, BadVersion or BadCreationData, with the item list left empty.
 * ClassNameOf, ControlIdOf and Utf16ToUtf8 convert the parsed fields for callers.
 */
#include "platform/framework/dialog_template.h"

#include "text/utf8.h"

#include <algorithm>
#include <cctype>
#include <string_view>
#include <cstddef>

namespace afx {
namespace {

// When this style bit is set, font fields follow the title; without it none are read.
constexpr std::uint32_t kSetFont = 0x40; // DS_SETFONT (DS_SHELLFONT includes it)

// Reads little-endian fields in order; once a read would pass the end it
// fails and every later read fails too, so callers check once per step.
class Reader {
public:
    explicit Reader(std::span<const std::uint8_t> data)
        : m_data(data)
    {
    }

    bool Ok() const { return m_ok; }
    std::size_t Offset() const { return m_offset; }

    std::uint16_t Word()
    {
        if (!Need(2))
            return 0;
        // Low byte first: the bytes 0x34 0x12 give 0x1234.
        const auto value = static_cast<std::uint16_t>(m_data[m_offset] | (m_data[m_offset + 1] << 8));
        m_offset += 2;
        return value;
    }
    std::uint32_t Dword()
    {
        // Two words, low first; if either fails the reader is no longer Ok and the value must not
        // be used.
        const std::uint32_t low = Word();
        const std::uint32_t high = Word();
        return low | (high << 16);
    }
    std::int16_t Short() { return static_cast<std::int16_t>(Word()); }
    std::uint8_t Byte()
    {
        if (!Need(1))
            return 0;
        return m_data[m_offset++];
    }
    std::span<const std::uint8_t> Bytes(std::size_t count)
    {
        if (!Need(count))
            return {};
        auto bytes = m_data.subspan(m_offset, count);
        m_offset += count;
        return bytes;
    }
    // A 0-terminated UTF-16 text; sets `unterminated` when the data ends first.
    std::u16string Text(bool& unterminated)
    {
        std::u16string text;
        for (;;) {
            // A text that hits the end before its 0 unit leaves the reader failed and reports the
            // cause through unterminated, so callers can tell it from a short fixed field.
            if (m_data.size() - m_offset < 2) {
                unterminated = true;
                m_ok = false;
                return {};
            }
            const char16_t unit = static_cast<char16_t>(Word());
            if (unit == 0)
                return text;
            text.push_back(unit);
        }
    }
    // Ordinal (0xFFFF then the value), none (0) or a text.
    TemplateName Name(bool& unterminated)
    {
        TemplateName name;
        if (m_data.size() - m_offset < 2) {
            m_ok = false;
            return name;
        }
        // The first word is peeked without consuming it, so a text name is read from its own first
        // unit.
        const std::uint16_t first = static_cast<std::uint16_t>(m_data[m_offset] | (m_data[m_offset + 1] << 8));
        if (first == 0xFFFF) {
            m_offset += 2;
            name.isOrdinal = true;
            name.ordinal = Word();
        } else {
            // A first word of 0 yields an empty text, which is the "none" form.
            name.text = Text(unterminated);
        }
        return name;
    }
    void AlignTo(std::size_t boundary)
    {
        // Rounds the offset up to the boundary: offset 22 with boundary 4 becomes 24; aligning
        // exactly to the end is allowed.
        const std::size_t aligned = (m_offset + boundary - 1) / boundary * boundary;
        if (aligned > m_data.size()) {
            m_ok = false;
            return;
        }
        m_offset = aligned;
    }

private:
    bool Need(std::size_t count)
    {
        // The subtraction cannot underflow because the offset never passes the data size, and a
        // failed reader stays failed.
        if (!m_ok || m_data.size() - m_offset < count) {
            m_ok = false;
            return false;
        }
        return true;
    }

    std::span<const std::uint8_t> m_data;
    std::size_t m_offset = 0;
    bool m_ok = true;
};

// Picks UnterminatedText only when a text ran off the end; every other short read is Truncated.
TemplateStatus Failure(bool unterminated)
{
    return unterminated ? TemplateStatus::UnterminatedText : TemplateStatus::Truncated;
}

TemplateStatus ReadItem(Reader& reader, bool extended, DialogItemTemplate& item)
{
    bool unterminated = false;
    // Each control record starts on a four-byte boundary, counted from the start of the data.
    reader.AlignTo(4);
    // The extended form puts the help ID first and the extended style before the style; the
    // classic form has style then extended style.
    if (extended) {
        item.helpId = reader.Dword();
        item.exStyle = reader.Dword();
        item.style = reader.Dword();
    } else {
        item.style = reader.Dword();
        item.exStyle = reader.Dword();
    }
    item.x = reader.Short();
    item.y = reader.Short();
    item.cx = reader.Short();
    item.cy = reader.Short();
    // Extended controls carry a 32-bit ID, classic ones a 16-bit ID.
    item.id = extended ? reader.Dword() : reader.Word();
    if (!reader.Ok())
        return TemplateStatus::Truncated;
    item.windowClass = reader.Name(unterminated);
    if (!reader.Ok())
        return Failure(unterminated);
    item.title = reader.Name(unterminated);
    if (!reader.Ok())
        return Failure(unterminated);

    const std::uint16_t size = reader.Word();
    if (!reader.Ok())
        return TemplateStatus::Truncated;
    if (extended) {
        // The count of creation-data bytes that follow.
        item.creationData = reader.Bytes(size);
    } else if (size != 0) {
        // The classic form counts its own size word.
        if (size < 2)
            return TemplateStatus::BadCreationData;
        item.creationData = reader.Bytes(size - 2u);
    }
    return reader.Ok() ? TemplateStatus::Ok : TemplateStatus::Truncated;
}

} // namespace

TemplateStatus ParseDialogTemplate(std::span<const std::uint8_t> data, DialogTemplate& out)
{
    out = DialogTemplate{};
    Reader reader(data);
    bool unterminated = false;

    // In the classic form these two words are the style's low and high halves; in the extended
    // form they are the version, which must be 1, and the 0xFFFF signature.
    const std::uint16_t first = reader.Word();
    const std::uint16_t second = reader.Word();
    if (!reader.Ok())
        return TemplateStatus::Truncated;
    out.extended = second == 0xFFFF;
    if (out.extended && first != 1)
        return TemplateStatus::BadVersion;

    std::uint16_t count = 0;
    if (out.extended) {
        out.helpId = reader.Dword();
        out.exStyle = reader.Dword();
        out.style = reader.Dword();
    } else {
        // Example: words 0x00C4 then 0x80C8 give the style 0x80C800C4.
        out.style = static_cast<std::uint32_t>(first) | (static_cast<std::uint32_t>(second) << 16);
        out.exStyle = reader.Dword();
    }
    // The control count sits after the styles in both forms.
    count = reader.Word();
    out.x = reader.Short();
    out.y = reader.Short();
    out.cx = reader.Short();
    out.cy = reader.Short();
    if (!reader.Ok())
        return TemplateStatus::Truncated;

    out.menu = reader.Name(unterminated);
    if (!reader.Ok())
        return Failure(unterminated);
    out.windowClass = reader.Name(unterminated);
    if (!reader.Ok())
        return Failure(unterminated);
    // The title is always a text, never an ordinal.
    out.title = reader.Text(unterminated);
    if (!reader.Ok())
        return Failure(unterminated);

    if (out.style & kSetFont) {
        out.hasFont = true;
        out.pointSize = reader.Word();
        if (out.extended) {
            out.weight = reader.Word();
            // Any nonzero byte means italic.
            out.italic = reader.Byte() != 0;
            out.charset = reader.Byte();
        }
        if (!reader.Ok())
            return TemplateStatus::Truncated;
        // The typeface is read for both forms; the weight, italic and charset fields exist only in
        // the extended form.
        out.typeface = reader.Text(unterminated);
        if (!reader.Ok())
            return Failure(unterminated);
    }

    // Each control takes at least 18 bytes, so a count the data cannot hold
    // fails below before anything large is reserved.
    out.items.reserve(std::min<std::size_t>(count, data.size() / 18));
    for (std::uint16_t i = 0; i < count; ++i) {
        DialogItemTemplate item;
        const TemplateStatus status = ReadItem(reader, out.extended, item);
        if (status != TemplateStatus::Ok) {
            // No partial control list is returned; the header fields read so far stay in out.
            out.items.clear();
            return status;
        }
        out.items.push_back(std::move(item));
    }
    return TemplateStatus::Ok;
}

// Gives a control's window class as a name: texts are matched without regard to case against the
// known names, so "STATIC" becomes "Static", and unknown texts are kept as stored. Known ordinals
// map to their names and any other ordinal becomes "#" followed by its decimal value.
std::string ClassNameOf(const TemplateName& windowClass)
{
    if (!windowClass.isOrdinal) {
        // Class names are case-insensitive, and resource compilers differ in
        // the case they store ("STATIC"); known ones get one spelling.
        static constexpr std::string_view kKnown[] = {"Button",    "Edit",     "Static",           "ListBox",
                                                      "ScrollBar", "ComboBox", "msctls_progress32"};
        std::string name = Utf16ToUtf8(windowClass.text);
        for (std::string_view known : kKnown) {
            // This form of std::equal compares lengths too, so "Edit2" does not match "Edit".
            if (std::equal(name.begin(), name.end(), known.begin(), known.end(), [](char a, char b) {
                    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
                }))
                return std::string(known);
        }
        return name;
    }
    switch (windowClass.ordinal) {
    case CLASS_BUTTON:
        return "Button";
    case CLASS_EDIT:
        return "Edit";
    case CLASS_STATIC:
        return "Static";
    case CLASS_LISTBOX:
        return "ListBox";
    case CLASS_SCROLLBAR:
        return "ScrollBar";
    case CLASS_COMBOBOX:
        return "ComboBox";
    default: {
        // Built by appending: GCC 12 warns falsely (-Wrestrict) on "#" + string.
        std::string name("#");
        name += std::to_string(windowClass.ordinal);
        return name;
    }
    }
}

int ControlIdOf(const DialogItemTemplate& item, bool extended)
{
    // The extended 32-bit ID is read as signed, so 0xFFFFFFFF gives -1.
    if (extended)
        return static_cast<int>(static_cast<std::int32_t>(item.id));
    // A classic ID keeps its low 16 bits unsigned, so 0xFFFF gives 65535.
    return static_cast<int>(item.id & 0xFFFF);
}

std::string Utf16ToUtf8(std::u16string_view text)
{
    std::string out;
    // One byte per unit is only a lower bound; non-ASCII units need more.
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t code = text[i];
        // A high surrogate followed by a low one combines into a single code point; a surrogate
        // without its partner becomes the replacement character.
        if (dravo::text::IsHighSurrogate(code) && i + 1 < text.size() && dravo::text::IsLowSurrogate(text[i + 1])) {
            code = dravo::text::CombineSurrogates(code, text[i + 1]);
            ++i;
        } else if (dravo::text::IsSurrogate(code)) {
            code = dravo::text::REPLACEMENT_CHARACTER;
        }
        dravo::text::AppendUtf8(out, code);
    }
    return out;
}

} // namespace afx
