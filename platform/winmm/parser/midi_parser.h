// Turns a raw MIDI byte stream into WinMM input events: packed short messages, and
// SysEx bytes written into long buffers that the sink lends and gets back when a
// message ends, a buffer is full or a status byte cuts the message.
// Pure: no I/O, no allocation, no lock; the sink owns every buffer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace dravo::winmm {

enum class LongEnd : std::uint8_t {
    Complete, // the SysEx ended with F7 (MIM_LONGDATA)
    Full,     // the buffer is full and the SysEx goes on in the next one (MIM_LONGDATA)
    Cut,      // a status byte or lost input ended the SysEx early (MIM_LONGERROR)
};

class IMidiParserSink {
public:
    // One short message: status | data1 << 8 | data2 << 16, unused bytes 0.
    virtual void ShortMessage(std::uint32_t packed) = 0;
    // Free space of the long buffer being filled; empty when no buffer is queued.
    virtual std::span<std::uint8_t> LongSpace() = 0;
    // The parser has written `count` bytes at the start of the last LongSpace().
    virtual void LongFilled(std::size_t count) = 0;
    // The buffer being filled goes back to its owner.
    virtual void LongDone(LongEnd end) = 0;

protected:
    ~IMidiParserSink() = default;
};

class MidiParser {
public:
    // Parses until every byte is used or a long buffer has been handed back, so that
    // whoever gets the buffer can queue one again before more SysEx bytes are placed.
    // Returns how many bytes were used; call again with the rest.
    std::size_t Feed(std::span<const std::uint8_t> bytes, IMidiParserSink& sink);

    // Input was lost at this point: a SysEx in progress is cut and running status is
    // forgotten. Returns true when a buffer was handed back.
    bool Interrupt(IMidiParserSink& sink);

    // Forgets every message in progress without any event (input stopped, buffers taken back).
    void Reset();

    bool InSysEx() const { return m_inSysEx; }

private:
    struct Stored {
        std::size_t used;
        bool handedBack;
    };
    Stored StoreSysEx(std::span<const std::uint8_t> run, IMidiParserSink& sink);
    void TakeStatus(std::uint8_t status, IMidiParserSink& sink);
    void TakeData(std::uint8_t data, IMidiParserSink& sink);

    std::uint8_t m_status = 0; // message being gathered; for channel messages also the running status
    std::uint8_t m_needed = 0;
    std::uint8_t m_count = 0;
    std::uint8_t m_data[2] = {};
    bool m_inSysEx = false;
    std::size_t m_longBytes = 0; // bytes of the current SysEx in the buffer being filled
};

} // namespace dravo::winmm
