/*
 * Parses an extended dialog template (version 1, signature 0xFFFF) from little-endian bytes into a
 * DialogTemplate: the header, then a font block when the set-font style bit is on, then each item
 * starting on a 4-byte boundary. A Cursor reads the fields in order. Once a read would pass the
 * end, or a text has no terminator, it records the status and returns zeros from then on, so the
 * parser checks for failure only after the header, after the font and after each item. The output
 * is assigned only when every item has been read, so on any failure it is left unchanged.
 */
#include "platform/resources/dialog_template.h"

#include <utility>

namespace dravo::resources {

namespace {

// When this style bit is set, a font block follows the title.
constexpr std::uint32_t DS_SETFONT_BIT = 0x40;

// A forward reader over the template; any read past the end fails it for good.
class Cursor {
public:
    explicit Cursor(std::span<const std::uint8_t> data) : m_data(data) {}

    bool Failed() const { return m_status != DialogStatus::Ok; }
    DialogStatus Status() const { return m_status; }

    std::uint8_t Byte()
    {
        if (!Need(1)) {
            return 0;
        }
        return m_data[m_at++];
    }

    std::uint16_t Word()
    {
        if (!Need(2)) {
            return 0;
        }
        // Little-endian: the low byte comes first.
        const auto value = static_cast<std::uint16_t>(m_data[m_at] | (m_data[m_at + 1] << 8));
        m_at += 2;
        return value;
    }

    std::uint32_t Dword()
    {
        // Example: the bytes 01 00 02 00 give 0x00020001.
        const std::uint32_t low = Word();
        const std::uint32_t high = Word();
        return low | (high << 16);
    }

    std::int16_t Short() { return static_cast<std::int16_t>(Word()); }

    DialogRect Rect()
    {
        DialogRect rect;
        rect.x = Short();
        rect.y = Short();
        rect.cx = Short();
        rect.cy = Short();
        return rect;
    }

    // A text that ends with a 0 unit.
    ResName Text()
    {
        // Texts are made of 16-bit units. The returned bytes run from the start up to the
        // terminator, not including it; for example, 41 00 00 00 yields two bytes.
        const std::size_t start = m_at;
        while (!Failed()) {
            // A text that runs out before its terminator is reported as UnterminatedText rather
            // than Truncated.
            if (m_data.size() - m_at < 2) {
                m_status = DialogStatus::UnterminatedText;
                break;
            }
            if (Word() == 0) {
                return ResName::FromText(m_data.subspan(start, m_at - 2 - start));
            }
        }
        return {};
    }

    // 0: nothing (an empty text); 0xFFFF and an id; else a text.
    ResName TextOrId()
    {
        if (!Need(2)) {
            return {};
        }
        // Peeks without advancing, so Text() can read this unit again as its first character.
        const auto first = static_cast<std::uint16_t>(m_data[m_at] | (m_data[m_at + 1] << 8));
        if (first == 0) {
            m_at += 2;
            return ResName::FromText({});
        }
        if (first == 0xFFFF) {
            m_at += 2;
            return ResName::FromId(Word());
        }
        return Text();
    }

    std::span<const std::uint8_t> Bytes(std::size_t count)
    {
        if (!Need(count)) {
            return {};
        }
        const auto bytes = m_data.subspan(m_at, count);
        m_at += count;
        return bytes;
    }

    // Items start on 4-byte boundaries from the template's start.
    void AlignTo4()
    {
        // Example: offset 13 becomes 16; offset 16 stays 16.
        const std::size_t aligned = (m_at + 3) & ~static_cast<std::size_t>(3);
        // The padding after the last item's data may be left out.
        m_at = aligned <= m_data.size() ? aligned : m_data.size();
    }

private:
    bool Need(std::size_t count)
    {
        if (Failed()) {
            return false;
        }
        // This cannot underflow, because m_at never passes the data size.
        if (m_data.size() - m_at < count) {
            m_status = DialogStatus::Truncated;
            return false;
        }
        return true;
    }

    std::span<const std::uint8_t> m_data;
    std::size_t m_at = 0;
    DialogStatus m_status = DialogStatus::Ok;
};

} // namespace

DialogStatus ParseDialogTemplate(std::span<const std::uint8_t> data, DialogTemplate& dialog)
{
    Cursor in(data);
    const std::uint16_t version = in.Word();
    const std::uint16_t signature = in.Word();
    if (in.Failed()) {
        return in.Status();
    }
    // Only the extended form is read; a classic template gives NotExtended.
    if (version != 1 || signature != 0xFFFF) {
        return DialogStatus::NotExtended;
    }

    DialogTemplate read;
    read.helpId = in.Dword();
    read.exStyle = in.Dword();
    read.style = in.Dword();
    const std::uint16_t count = in.Word();
    read.rect = in.Rect();
    read.menu = in.TextOrId();
    read.windowClass = in.TextOrId();
    read.title = in.Text();
    if ((read.style & DS_SETFONT_BIT) != 0) {
        DialogFont font;
        font.pointSize = in.Word();
        font.weight = in.Word();
        font.italic = in.Byte() != 0;
        font.charset = in.Byte();
        font.typeface = in.Text();
        read.font = font;
    }
    if (in.Failed()) {
        return in.Status();
    }
    // Each item takes at least 28 bytes, so the count cannot make this reserve large.
    if (count <= data.size() / 28) {
        read.items.reserve(count);
    }
    for (std::uint16_t i = 0; i < count; ++i) {
        in.AlignTo4();
        DialogItem item;
        item.helpId = in.Dword();
        item.exStyle = in.Dword();
        item.style = in.Dword();
        item.rect = in.Rect();
        item.id = in.Dword();
        item.windowClass = in.TextOrId();
        item.title = in.TextOrId();
        // A word gives the length of the item's extra data, and those bytes follow it.
        item.extra = in.Bytes(in.Word());
        if (in.Failed()) {
            return in.Status();
        }
        read.items.push_back(item);
    }
    // The output changes only here, after every item has been read.
    dialog = std::move(read);
    return DialogStatus::Ok;
}

} // namespace dravo::resources
