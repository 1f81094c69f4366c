#include "platform/winmm/parser/midi_parser.h"

#include "platform/winmm/parser/midi_bytes.h"

#include <algorithm>

namespace dravo::winmm {

std::size_t MidiParser::Feed(std::span<const std::uint8_t> bytes, IMidiParserSink& sink)
{
    std::size_t i = 0;
    while (i < bytes.size()) {
        const std::uint8_t byte = bytes[i];
        if (byte >= FIRST_REALTIME) {
            // Real-time bytes may come anywhere, even inside a SysEx, and change nothing.
            sink.ShortMessage(byte);
            ++i;
            continue;
        }
        if (m_inSysEx && IsStatusByte(byte) && byte != SYSEX_END) {
            // The status byte cuts the SysEx and is then read again as the start of its
            // own message; stop here when a buffer went back so it can be queued again.
            m_inSysEx = false;
            if (m_longBytes > 0) {
                m_longBytes = 0;
                sink.LongDone(LongEnd::Cut);
                return i;
            }
            continue;
        }
        if (m_inSysEx || byte == SYSEX_START) {
            if (!m_inSysEx) {
                m_inSysEx = true;
                m_status = 0; // SysEx cancels running status
                m_count = 0;
            }
            // A run: this byte, the data bytes after it and the F7 that may end them.
            std::size_t end = i + 1;
            if (byte != SYSEX_END) {
                while (end < bytes.size() && !IsStatusByte(bytes[end]))
                    ++end;
                if (end < bytes.size() && bytes[end] == SYSEX_END)
                    ++end;
            }
            const Stored stored = StoreSysEx(bytes.subspan(i, end - i), sink);
            i += stored.used;
            if (stored.handedBack)
                return i;
            continue;
        }
        ++i;
        if (IsStatusByte(byte))
            TakeStatus(byte, sink);
        else
            TakeData(byte, sink);
    }
    return i;
}

MidiParser::Stored MidiParser::StoreSysEx(std::span<const std::uint8_t> run, IMidiParserSink& sink)
{
    const bool endsMessage = run.back() == SYSEX_END;
    std::size_t done = 0;
    while (done < run.size()) {
        const std::span<std::uint8_t> space = sink.LongSpace();
        if (space.empty()) {
            // No buffer queued: these bytes are lost, as with WinMM.
            if (endsMessage) {
                m_inSysEx = false;
                m_longBytes = 0;
            }
            return {run.size(), false};
        }
        const std::size_t count = std::min(space.size(), run.size() - done);
        std::copy_n(run.begin() + static_cast<std::ptrdiff_t>(done), count, space.begin());
        sink.LongFilled(count);
        m_longBytes += count;
        done += count;
        if (endsMessage && done == run.size()) {
            m_inSysEx = false;
            m_longBytes = 0;
            sink.LongDone(LongEnd::Complete);
            return {done, true};
        }
        if (count == space.size()) {
            m_longBytes = 0;
            sink.LongDone(LongEnd::Full);
            return {done, true};
        }
    }
    return {done, false};
}

void MidiParser::TakeStatus(std::uint8_t status, IMidiParserSink& sink)
{
    m_count = 0;
    if (status == SYSEX_END) {
        // An F7 without its F0 is ignored; as a system common byte it still ends running status.
        m_status = 0;
        return;
    }
    m_status = status;
    m_needed = DataBytesAfter(status);
    if (m_needed == 0) {
        sink.ShortMessage(status);
        m_status = 0;
    }
}

void MidiParser::TakeData(std::uint8_t data, IMidiParserSink& sink)
{
    if (m_status == 0)
        return; // a data byte without a status byte
    m_data[m_count++] = data;
    if (m_count < m_needed)
        return;
    std::uint32_t packed = m_status | static_cast<std::uint32_t>(m_data[0]) << 8;
    if (m_needed == 2)
        packed |= static_cast<std::uint32_t>(m_data[1]) << 16;
    sink.ShortMessage(packed);
    m_count = 0;
    if (m_status >= 0xF0)
        m_status = 0; // system common messages have no running status
}

bool MidiParser::Interrupt(IMidiParserSink& sink)
{
    m_status = 0;
    m_count = 0;
    if (!m_inSysEx)
        return false;
    m_inSysEx = false;
    if (m_longBytes == 0)
        return false;
    m_longBytes = 0;
    sink.LongDone(LongEnd::Cut);
    return true;
}

void MidiParser::Reset()
{
    m_status = 0;
    m_count = 0;
    m_needed = 0;
    m_inSysEx = false;
    m_longBytes = 0;
}

} // namespace dravo::winmm
