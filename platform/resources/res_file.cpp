/*
 * Reads .res entries in place. ReadResEntry decodes one header at a given offset, checking
 * alignment, header size, both names and the 16-byte tail against the buffer, and yields the
 * entry's data span and the next entry's offset. ValidateResFile chains those calls over the whole
 * buffer. ResFile runs it once at construction, and its Iterator repeats the same walk lazily.
 * Find, HasType and EntryAt are linear scans over that walk. ResName keeps a text as a raw
 * little-endian byte span and decodes code units on demand.
 */
#include "platform/resources/res_file.h"

namespace dravo::resources {

namespace {

// DataSize, HeaderSize.
constexpr std::size_t SIZES_BYTES = 8;
// DataVersion, MemoryFlags, LanguageId, Version, Characteristics.
constexpr std::size_t TAIL_BYTES = 16;
// Sizes, two id names (0xFFFF + id each), tail.
constexpr std::size_t MIN_HEADER_BYTES = SIZES_BYTES + 4 + 4 + TAIL_BYTES;
constexpr std::uint16_t ID_MARK = 0xFFFF;

std::uint16_t Word(std::span<const std::uint8_t> bytes, std::size_t at)
{
    return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

std::uint32_t Dword(std::span<const std::uint8_t> bytes, std::size_t at)
{
    return static_cast<std::uint32_t>(bytes[at]) | (static_cast<std::uint32_t>(bytes[at + 1]) << 8) |
           (static_cast<std::uint32_t>(bytes[at + 2]) << 16) | (static_cast<std::uint32_t>(bytes[at + 3]) << 24);
}

constexpr std::size_t AlignUp4(std::size_t value)
{
    return (value + 3) & ~static_cast<std::size_t>(3);
}

// Reads a type or name field from `header` at `at`; advances `at` past it.
ResStatus ReadName(std::span<const std::uint8_t> header, std::size_t& at, ResName& name)
{
    // This relies on `at` being no greater than header.size(), so the subtractions cannot wrap. An
    // id takes exactly 4 bytes. A text is scanned word by word for its 0 terminator, which the
    // span leaves out, so "ABC" advances `at` by 8.
    if (header.size() - at < 2) {
        return ResStatus::Truncated;
    }
    if (Word(header, at) == ID_MARK) {
        if (header.size() - at < 4) {
            return ResStatus::Truncated;
        }
        name = ResName::FromId(Word(header, at + 2));
        at += 4;
        return ResStatus::Ok;
    }
    for (std::size_t end = at; header.size() - end >= 2; end += 2) {
        if (Word(header, end) == 0) {
            name = ResName::FromText(header.subspan(at, end - at));
            at = end + 2;
            return ResStatus::Ok;
        }
    }
    return ResStatus::UnterminatedName;
}

char ToUpperAscii(char16_t c)
{
    // Only a..z are folded. Any other unit is truncated to char, which is why Matches keeps units
    // of 0x80 and above away from this.
    return static_cast<char>(c >= u'a' && c <= u'z' ? c - (u'a' - u'A') : c);
}

} // namespace

char16_t ResName::At(std::size_t index) const
{
    return static_cast<char16_t>(Word(m_text, 2 * index));
}

std::u16string ResName::Text() const
{
    std::u16string text;
    text.reserve(Length());
    for (std::size_t i = 0; i < Length(); ++i) {
        text.push_back(At(i));
    }
    return text;
}

bool ResName::Matches(std::string_view text) const
{
    // An id never matches a text key, and the lengths must agree before any unit is read.
    if (m_isId || Length() != text.size()) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = At(i);
        const auto wanted = static_cast<unsigned char>(text[i]);
        // Only ASCII folds; other units must be equal as they are.
        if (unit >= 0x80 || wanted >= 0x80) {
            if (unit != wanted) {
                return false;
            }
        } else if (ToUpperAscii(unit) != ToUpperAscii(static_cast<char16_t>(wanted))) {
            return false;
        }
    }
    return true;
}

ResStatus ReadResEntry(std::span<const std::uint8_t> file, std::size_t offset, ResEntry& entry, std::size_t& next)
{
    if (offset % 4 != 0) {
        return ResStatus::Misaligned;
    }
    // Testing offset against the size first keeps the subtraction from wrapping.
    if (offset > file.size() || file.size() - offset < SIZES_BYTES) {
        return ResStatus::Truncated;
    }
    const std::size_t rest = file.size() - offset;
    const std::uint32_t dataSize = Dword(file, offset);
    const std::uint32_t headerSize = Dword(file, offset + 4);
    if (headerSize % 4 != 0) {
        return ResStatus::Misaligned;
    }
    if (headerSize < MIN_HEADER_BYTES) {
        return ResStatus::BadHeaderSize;
    }
    if (headerSize > rest) {
        return ResStatus::Truncated;
    }
    const std::span<const std::uint8_t> header = file.subspan(offset, headerSize);

    ResEntry read;
    std::size_t at = SIZES_BYTES;
    // The names may not reach into the fixed tail.
    const std::span<const std::uint8_t> names = header.first(headerSize - TAIL_BYTES);
    if (const ResStatus status = ReadName(names, at, read.type); status != ResStatus::Ok) {
        // A name that runs out of the names span means the declared header size is too small to
        // hold it, so Truncated is reported as BadHeaderSize.
        return status == ResStatus::Truncated ? ResStatus::BadHeaderSize : status;
    }
    if (const ResStatus status = ReadName(names, at, read.name); status != ResStatus::Ok) {
        return status == ResStatus::Truncated ? ResStatus::BadHeaderSize : status;
    }
    // The tail starts on the 4-byte boundary after the names and must end exactly at the header
    // size. With two id names the names end at 16 and the tail fills 16 to 32, so headerSize must
    // be 32.
    at = AlignUp4(at);
    if (at + TAIL_BYTES != headerSize) {
        return ResStatus::BadHeaderSize;
    }
    read.dataVersion = Dword(header, at);
    read.memoryFlags = Word(header, at + 4);
    read.language = Word(header, at + 6);
    read.version = Dword(header, at + 8);
    read.characteristics = Dword(header, at + 12);

    // This cannot wrap, because headerSize was already checked to be no greater than rest.
    if (dataSize > rest - headerSize) {
        return ResStatus::DataPastEnd;
    }
    read.data = file.subspan(offset + headerSize, dataSize);
    read.offset = offset;

    // The padding after the last entry's data may be left out.
    const std::size_t dataEnd = offset + headerSize + dataSize;
    // For example, data ending at 45 gives 48 when the file holds 48 bytes, but 45 when the file
    // stops there, which ends the walk.
    next = AlignUp4(dataEnd) <= file.size() ? AlignUp4(dataEnd) : file.size();
    // The out-parameters are written only on success, so a failed read leaves the caller's entry
    // untouched.
    entry = read;
    return ResStatus::Ok;
}

ResStatus ValidateResFile(std::span<const std::uint8_t> file)
{
    std::size_t offset = 0;
    // Every header is at least 32 bytes, so next always lies past offset and the loop ends.
    while (offset < file.size()) {
        ResEntry entry;
        std::size_t next = 0;
        if (const ResStatus status = ReadResEntry(file, offset, entry, next); status != ResStatus::Ok) {
            return status;
        }
        offset = next;
    }
    return ResStatus::Ok;
}

ResFile::ResFile(std::span<const std::uint8_t> bytes)
    : m_bytes(bytes)
    , m_status(ValidateResFile(bytes))
{
}

ResFile::Iterator::Iterator(std::span<const std::uint8_t> file, std::size_t offset)
    : m_file(file)
    , m_offset(offset)
{
    // A failed read moves the offset to the end, which makes this iterator equal to end() and
    // stops any loop over it.
    if (m_offset < m_file.size() && ReadResEntry(m_file, m_offset, m_entry, m_next) != ResStatus::Ok) {
        m_offset = m_file.size();
    }
}

ResFile::Iterator& ResFile::Iterator::operator++()
{
    // The last entry's read set m_next to file.size(), the offset that end() holds.
    m_offset = m_next;
    if (m_offset < m_file.size() && ReadResEntry(m_file, m_offset, m_entry, m_next) != ResStatus::Ok) {
        m_offset = m_file.size();
    }
    return *this;
}

ResFile::Iterator ResFile::begin() const
{
    // A malformed file has no entries at all, not the good ones before the fault.
    return Valid() ? Iterator(m_bytes, 0) : end();
}

ResFile::Iterator ResFile::end() const
{
    return Iterator(m_bytes, m_bytes.size());
}

// With a language given, entries of any other language are skipped. Without one, a LANG_NEUTRAL_ID
// entry is returned at once; otherwise the first match in file order is kept.
std::optional<ResEntry> ResFile::Find(const ResKey& type, const ResKey& name,
                                      std::optional<std::uint16_t> language) const
{
    std::optional<ResEntry> first;
    for (const ResEntry& entry : *this) {
        if (!type.Matches(entry.type) || !name.Matches(entry.name)) {
            continue;
        }
        if (language) {
            if (entry.language == *language) {
                return entry;
            }
            continue;
        }
        if (entry.language == LANG_NEUTRAL_ID) {
            return entry;
        }
        if (!first) {
            first = entry;
        }
    }
    return first;
}

bool ResFile::HasType(const ResKey& type) const
{
    for (const ResEntry& entry : *this) {
        if (type.Matches(entry.type)) {
            return true;
        }
    }
    return false;
}

std::optional<ResEntry> ResFile::EntryAt(std::size_t offset) const
{
    // Entries come in rising offset order, so the scan stops once it passes offset. An offset that
    // falls inside an entry finds nothing.
    for (const ResEntry& entry : *this) {
        if (entry.offset == offset) {
            return entry;
        }
        if (entry.offset > offset) {
            break;
        }
    }
    return std::nullopt;
}

} // namespace dravo::resources
