// Reader of a compiled resource file (.res): a run of entries, each a header
// (data size, header size, type, name, language, ...) followed by its data,
// every entry starting on a 4-byte boundary. The reader works in place over
// the bytes it is given: it never copies data, never allocates, and checks
// every header against the end of the buffer before it uses it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace dravo::resources {

enum class ResStatus : int {
    Ok = 0,
    Truncated,        // a header runs past the end of the buffer
    Misaligned,       // an entry or a header size off the 4-byte grid
    BadHeaderSize,    // header size disagrees with the fields it holds
    UnterminatedName, // a type or name text without its terminating 0
    DataPastEnd,      // the data size runs past the end of the buffer
};

// The type or name of an entry: a 16-bit id or a UTF-16 text, read in place.
class ResName {
public:
    constexpr ResName() = default;
    static constexpr ResName FromId(std::uint16_t id)
    {
        ResName name;
        name.m_id = id;
        return name;
    }
    // `utf16le` holds the text's code units, two bytes each, without the terminator.
    static constexpr ResName FromText(std::span<const std::uint8_t> utf16le)
    {
        ResName name;
        name.m_isId = false;
        name.m_text = utf16le;
        return name;
    }

    bool IsId() const { return m_isId; }
    std::uint16_t Id() const { return m_id; }
    // Text length in UTF-16 code units (0 for an id).
    std::size_t Length() const { return m_text.size() / 2; }
    char16_t At(std::size_t index) const;
    // The text as UTF-16 (empty for an id).
    std::u16string Text() const;

    bool Matches(std::uint16_t id) const { return m_isId && m_id == id; }
    // Names are compared as Windows does: ignoring the case of ASCII letters.
    bool Matches(std::string_view text) const;

private:
    bool m_isId = true;
    std::uint16_t m_id = 0;
    std::span<const std::uint8_t> m_text;
};

struct ResEntry {
    ResName type;
    ResName name;
    std::uint32_t dataVersion = 0;
    std::uint16_t memoryFlags = 0;
    std::uint16_t language = 0;
    std::uint32_t version = 0;
    std::uint32_t characteristics = 0;
    std::span<const std::uint8_t> data;
    // Where the entry's header starts in the file.
    std::size_t offset = 0;
};

// Reads the entry whose header starts at `offset`. On Ok fills `entry` and
// sets `next` to where the following entry starts (file.size() at the end).
ResStatus ReadResEntry(std::span<const std::uint8_t> file, std::size_t offset, ResEntry& entry, std::size_t& next);

// Walks every entry; Ok only when the whole buffer is well formed.
ResStatus ValidateResFile(std::span<const std::uint8_t> file);

// A key to look an entry up by: an id or an ASCII name.
struct ResKey {
    static constexpr ResKey Id(std::uint16_t id) { return ResKey{true, id, {}}; }
    static constexpr ResKey Name(std::string_view name) { return ResKey{false, 0, name}; }

    bool isId = true;
    std::uint16_t id = 0;
    std::string_view name;

    bool Matches(const ResName& resName) const { return isId ? resName.Matches(id) : resName.Matches(name); }
};

inline constexpr std::uint16_t LANG_NEUTRAL_ID = 0;

// A validated .res file. A malformed buffer gives a file with no entries and
// a status that says why.
class ResFile {
public:
    class Iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = ResEntry;
        using difference_type = std::ptrdiff_t;
        using pointer = const ResEntry*;
        using reference = const ResEntry&;

        Iterator() = default;
        reference operator*() const { return m_entry; }
        pointer operator->() const { return &m_entry; }
        Iterator& operator++();
        Iterator operator++(int)
        {
            Iterator before = *this;
            ++*this;
            return before;
        }
        bool operator==(const Iterator& other) const { return m_offset == other.m_offset; }

    private:
        friend class ResFile;
        Iterator(std::span<const std::uint8_t> file, std::size_t offset);

        std::span<const std::uint8_t> m_file;
        std::size_t m_offset = 0;
        std::size_t m_next = 0;
        ResEntry m_entry;
    };

    ResFile() = default;
    explicit ResFile(std::span<const std::uint8_t> bytes);

    ResStatus Status() const { return m_status; }
    bool Valid() const { return m_status == ResStatus::Ok; }
    std::span<const std::uint8_t> Bytes() const { return m_bytes; }

    // Every entry in file order, the leading empty marker entry included.
    Iterator begin() const;
    Iterator end() const;

    // The entry of that type and name. With a language, only that language;
    // without one, the language-neutral entry if there is one, else the first.
    std::optional<ResEntry> Find(const ResKey& type, const ResKey& name,
                                 std::optional<std::uint16_t> language = std::nullopt) const;
    bool HasType(const ResKey& type) const;
    // The entry whose header starts exactly at `offset`, if there is one.
    std::optional<ResEntry> EntryAt(std::size_t offset) const;

private:
    std::span<const std::uint8_t> m_bytes;
    ResStatus m_status = ResStatus::Ok;
};

} // namespace dravo::resources
