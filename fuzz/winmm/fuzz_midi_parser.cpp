// Feeds arbitrary bytes to the MIDI byte parser, once whole and once in arbitrary
// pieces, with buffers of an arbitrary size: both must give the same events, every
// event must be well formed, and no byte may land outside the buffer lent.
#include "platform/winmm/parser/midi_parser.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <vector>

namespace {

using dravo::winmm::IMidiParserSink;
using dravo::winmm::LongEnd;
using dravo::winmm::MidiParser;

// One thing a sink reported: a short message with end Complete and no bytes, or a long one with
// packed 0. Fields compare by value, so the whole and piecewise runs can be matched event by
// event.
struct Event {
    bool isLong;
    std::uint32_t packed;
    LongEnd end;
    std::vector<std::uint8_t> bytes;
    bool operator==(const Event&) const = default;
};

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

// Records every event and checks it as it arrives. It lends long-message buffers of exactly
// bufferSize bytes, and no more than `buffers` of them.
class ExactSink final : public IMidiParserSink {
public:
    ExactSink(std::size_t bufferSize, std::size_t buffers)
        : m_bufferSize(bufferSize)
        , m_buffersLeft(buffers)
    {
    }

    void ShortMessage(std::uint32_t packed) override
    {
        const auto status = static_cast<std::uint8_t>(packed);
        // The low byte must be a status byte, but not SysEx start or end; the top byte must be
        // zero, and both data bytes must be below 0x80.
        Check(status >= 0x80 && status != 0xF0 && status != 0xF7);
        Check((packed >> 24) == 0);
        Check(((packed >> 8) & 0x80) == 0 && ((packed >> 16) & 0x80) == 0);
        events.push_back({false, packed, LongEnd::Complete, {}});
    }

    std::span<std::uint8_t> LongSpace() override
    {
        // A fresh buffer is made only when none is being filled, and it spends one from the
        // budget; once the budget is spent an empty span is returned.
        if (!m_buffer) {
            if (m_buffersLeft == 0)
                return {};
            --m_buffersLeft;
            // Exactly the size lent, so a write past it is an ASan error.
            m_buffer = std::make_unique<std::uint8_t[]>(m_bufferSize);
            m_filled = 0;
        }
        // What was lent is kept so LongFilled can check against it: with bufferSize 10 and 4
        // filled, 6 bytes are lent from offset 4.
        m_lent = m_bufferSize - m_filled;
        return {m_buffer.get() + m_filled, m_lent};
    }

    void LongFilled(std::size_t count) override
    {
        Check(m_buffer != nullptr && count <= m_lent);
        m_filled += count;
    }

    void LongDone(LongEnd end) override
    {
        Check(m_buffer != nullptr && m_filled > 0);
        std::vector<std::uint8_t> bytes(m_buffer.get(), m_buffer.get() + m_filled);
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            const bool first = i == 0;
            const bool last = i + 1 == bytes.size();
            const std::uint8_t byte = bytes[i];
            // Inside a long message only data bytes may appear, apart from 0xF0 in first place and
            // 0xF7 in last place of a Complete one.
            Check(byte < 0x80 || (first && byte == 0xF0) || (last && byte == 0xF7 && end == LongEnd::Complete));
        }
        if (end == LongEnd::Complete)
            Check(bytes.back() == 0xF7);
        if (end == LongEnd::Full)
            Check(bytes.size() == m_bufferSize);
        events.push_back({true, 0, end, std::move(bytes)});
        // Dropped, so the next LongSpace starts a new buffer and counts it against the budget.
        m_buffer.reset();
    }

    std::vector<Event> events;

private:
    std::size_t m_bufferSize;
    std::size_t m_buffersLeft;
    std::unique_ptr<std::uint8_t[]> m_buffer;
    std::size_t m_filled = 0;
    std::size_t m_lent = 0;
};

void FeedAll(MidiParser& parser, ExactSink& sink, std::span<const std::uint8_t> piece)
{
    int idle = 0;
    while (!piece.empty()) {
        const std::size_t used = parser.Feed(piece, sink);
        Check(used <= piece.size());
        // Counts Feed calls in a row that took nothing.
        idle = used == 0 ? idle + 1 : 0;
        Check(idle < 2); // a cutting status byte is handed back once, never twice
        piece = piece.subspan(used);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 3)
        return 0;
    // A buffer of 1 to 96 bytes: 200 gives 1 + 200 % 96 = 9. The second byte gives 1 to 8 buffers,
    // e.g. 10 gives 3, or no limit from 0x80 up.
    const std::size_t bufferSize = 1 + data[0] % 96;
    const std::size_t buffers = data[1] < 0x80 ? 1 + data[1] % 8 : SIZE_MAX;
    std::uint32_t seed = data[2];
    const std::span<const std::uint8_t> stream(data + 3, size - 3);

    MidiParser whole;
    ExactSink wholeSink(bufferSize, buffers);
    FeedAll(whole, wholeSink, stream);

    MidiParser pieces;
    ExactSink piecesSink(bufferSize, buffers);
    for (std::size_t at = 0; at < stream.size();) {
        // The next piece is 1 to 17 bytes long, cut to what is left of the stream.
        seed = seed * 1103515245u + 12345u;
        const std::size_t length = std::min<std::size_t>(1 + (seed >> 16) % 17, stream.size() - at);
        FeedAll(pieces, piecesSink, stream.subspan(at, length));
        at += length;
    }
    Check(wholeSink.events == piecesSink.events);
    Check(whole.InSysEx() == pieces.InSysEx());
    return 0;
}
