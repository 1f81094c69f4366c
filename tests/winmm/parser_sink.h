// A parser sink that records what the parser produced, lending buffers of a fixed
// size like an application that queues one buffer after another.
#pragma once

#include "platform/winmm/parser/midi_parser.h"

#include <cstdint>
#include <limits>
#include <ostream>
#include <span>
#include <vector>

namespace dravo::winmm::test {

struct ParsedEvent {
    bool isLong = false;
    std::uint32_t packed = 0;        // short message
    LongEnd end = LongEnd::Complete; // long buffer
    std::vector<std::uint8_t> bytes; // long buffer

    bool operator==(const ParsedEvent&) const = default;
};

inline ParsedEvent Short(std::uint32_t packed)
{
    return {false, packed, LongEnd::Complete, {}};
}

inline ParsedEvent Long(LongEnd end, std::vector<std::uint8_t> bytes)
{
    return {true, 0, end, std::move(bytes)};
}

inline std::ostream& operator<<(std::ostream& out, const ParsedEvent& event)
{
    if (!event.isLong)
        return out << "Short(0x" << std::hex << event.packed << std::dec << ")";
    const char* ends[] = {"Complete", "Full", "Cut"};
    out << "Long(" << ends[static_cast<int>(event.end)] << ", {" << std::hex;
    for (const std::uint8_t byte : event.bytes)
        out << " " << static_cast<int>(byte);
    return out << std::dec << " })";
}

class RecordingSink final : public IMidiParserSink {
public:
    explicit RecordingSink(std::size_t bufferSize, std::size_t buffers = std::numeric_limits<std::size_t>::max())
        : m_bufferSize(bufferSize)
        , m_buffersLeft(buffers)
    {
    }

    void ShortMessage(std::uint32_t packed) override { events.push_back(Short(packed)); }

    std::span<std::uint8_t> LongSpace() override
    {
        if (!m_hasBuffer) {
            if (m_buffersLeft == 0)
                return {};
            --m_buffersLeft;
            m_buffer.assign(m_bufferSize, 0);
            m_filled = 0;
            m_hasBuffer = true;
        }
        m_lastSpace = m_buffer.size() - m_filled;
        return std::span(m_buffer).subspan(m_filled);
    }

    void LongFilled(std::size_t count) override
    {
        overflow |= !m_hasBuffer || count > m_lastSpace;
        m_filled += count;
    }

    void LongDone(LongEnd end) override
    {
        overflow |= !m_hasBuffer;
        events.push_back(Long(end, {m_buffer.begin(), m_buffer.begin() + static_cast<std::ptrdiff_t>(m_filled)}));
        m_hasBuffer = false;
    }

    void AddBuffers(std::size_t count) { m_buffersLeft += count; }

    std::vector<ParsedEvent> events;
    bool overflow = false; // the parser wrote past the space it was given
    bool stuck = false;    // Feed made no progress

private:
    std::size_t m_bufferSize;
    std::size_t m_buffersLeft;
    std::vector<std::uint8_t> m_buffer;
    std::size_t m_filled = 0;
    std::size_t m_lastSpace = 0;
    bool m_hasBuffer = false;
};

// Feeds `bytes` in pieces of the given sizes (cycled; empty = all at once), calling
// Feed again after every hand-back, as the delivery thread does.
inline void FeedInPieces(MidiParser& parser, RecordingSink& sink, std::span<const std::uint8_t> bytes,
                         std::span<const std::size_t> pieces = {})
{
    std::size_t next = 0;
    while (!bytes.empty()) {
        std::size_t size = bytes.size();
        if (!pieces.empty()) {
            size = std::min(std::max<std::size_t>(pieces[next % pieces.size()], 1), bytes.size());
            ++next;
        }
        std::span<const std::uint8_t> piece = bytes.first(size);
        int idle = 0;
        while (!piece.empty()) {
            const std::size_t used = parser.Feed(piece, sink);
            // A status byte that cuts a SysEx is given back unused once, never twice.
            idle = used == 0 ? idle + 1 : 0;
            if (idle > 1) {
                sink.stuck = true;
                return;
            }
            piece = piece.subspan(used);
        }
        bytes = bytes.subspan(size);
    }
}

} // namespace dravo::winmm::test
