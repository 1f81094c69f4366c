#include "sim/program/replay_unit.h"

#include <utility>

namespace dravo::sim {

using record::DecodedKind;
using record::Direction;

ReplayScript BuildReplayScript(const record::Record& record)
{
    ReplayScript script;
    std::optional<std::uint64_t> lastSentMs;
    for (const record::RecordedMessage& message : record.messages) {
        if (message.direction == Direction::Sent) {
            script.exchanges.push_back(ReplayExchange{message.kind, {}});
            lastSentMs = message.ms;
            continue;
        }
        if (!lastSentMs) {
            script.atStart.push_back(ReplayAnswer{0, message.bytes});
            continue;
        }
        // Times in a record never go back; a hand-edited one may, and then the answer goes at once.
        const std::uint64_t delay = message.ms > *lastSentMs ? message.ms - *lastSentMs : 0;
        script.exchanges.back().answers.push_back(ReplayAnswer{delay, message.bytes});
    }
    return script;
}

CReplayUnit::CReplayUnit(ReplayScript script, std::uint64_t startMs)
    : m_script(std::move(script))
{
    for (const ReplayAnswer& answer : m_script.atStart)
        Queue(startMs + answer.delayMs, answer.bytes);
}

void CReplayUnit::ReceiveBytes(std::span<const std::uint8_t> bytes, std::uint64_t nowMs)
{
    m_stream.Feed(bytes, [&](std::span<const std::uint8_t> message) { Receive(message, nowMs); });
}

void CReplayUnit::Receive(std::span<const std::uint8_t> message, std::uint64_t nowMs)
{
    const std::size_t number = ++m_received;
    const DecodedKind kind = record::DecodeMessage(Direction::Sent, message).kind;
    if (number > m_script.exchanges.size()) {
        ++m_differences;
        m_notes.push_back("message " + std::to_string(number) + " (" + std::string(record::KindName(kind)) +
                          ") is beyond the record's " + std::to_string(m_script.exchanges.size()) + ": no answer");
        return;
    }
    const ReplayExchange& exchange = m_script.exchanges[number - 1];
    if (kind != exchange.kind) {
        ++m_differences;
        m_notes.push_back("message " + std::to_string(number) + " is " + std::string(record::KindName(kind)) +
                          " where the record has " + std::string(record::KindName(exchange.kind)) +
                          "; answered as recorded");
    }
    for (const ReplayAnswer& answer : exchange.answers)
        Queue(nowMs + answer.delayMs, answer.bytes);
}

void CReplayUnit::Queue(std::uint64_t dueMs, const std::vector<std::uint8_t>& bytes)
{
    if (!m_outbox.empty() && m_outbox.back().dueMs > dueMs)
        dueMs = m_outbox.back().dueMs;
    m_outbox.push_back(Outgoing{dueMs, bytes});
}

bool CReplayUnit::PopDue(std::uint64_t nowMs, std::vector<std::uint8_t>& out)
{
    if (m_outbox.empty() || m_outbox.front().dueMs > nowMs)
        return false;
    out = std::move(m_outbox.front().bytes);
    m_outbox.pop_front();
    return true;
}

std::optional<std::uint64_t> CReplayUnit::NextDue() const
{
    if (m_outbox.empty())
        return std::nullopt;
    return m_outbox.front().dueMs;
}

std::vector<std::string> CReplayUnit::TakeNotes()
{
    return std::exchange(m_notes, {});
}

} // namespace dravo::sim
