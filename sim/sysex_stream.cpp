/*
 * Splits raw bytes into whole SysEx messages, keeping the open message and whether one is open
 * across calls to Feed, so a message may arrive spread over several calls. Each finished message
 * goes to the sink, and every byte that is dropped is added to the garbage count.
 */
#include "sim/sysex_stream.h"

#include "protocol/messages.h"

namespace dravo::sim {
namespace {

constexpr std::uint8_t FIRST_REAL_TIME = 0xF8;

} // namespace

void CSysExStream::Discard()
{
    m_garbage += static_cast<std::uint32_t>(m_message.size());
    m_message.clear();
    m_inside = false;
}

void CSysExStream::Feed(std::span<const std::uint8_t> bytes, const MessageSink& sink)
{
    for (const std::uint8_t b : bytes) {
        if (b >= FIRST_REAL_TIME)
            continue;
        if (b == SYSEX_START) {
            // A new start while a message is open makes the open part garbage. For example, F0 01
            // F0 counts 2 garbage bytes and opens a fresh message.
            if (m_inside)
                Discard();
            m_inside = true;
            m_message.push_back(b);
            continue;
        }
        if (!m_inside) {
            ++m_garbage;
            continue;
        }
        if (b >= 0x80 && b != SYSEX_END) {
            // Any other status byte cuts the message off.
            Discard();
            ++m_garbage;
            continue;
        }
        m_message.push_back(b);
        if (b == SYSEX_END) {
            // The span points into m_message, which is cleared right after, so the sink must copy
            // whatever it keeps.
            sink(m_message);
            m_message.clear();
            m_inside = false;
        } else if (m_message.size() >= MAX_MESSAGE) {
            Discard();
        }
    }
}

} // namespace dravo::sim
