// A unit that answers as a recorded one did. For each message the updater sent
// in the record, the answers the unit sent after it (and before the updater's
// next message) go out again, in order, with their recorded delays, when the
// updater's message of the same number arrives. No flash, no model of its own.
#pragma once

#include "record/message_decoder.h"
#include "record/record_reader.h"
#include "sim/sysex_stream.h"
#include "sim/unit_model.h"

#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace dravo::sim {

struct ReplayAnswer {
    std::uint64_t delayMs = 0; // from the updater's message it follows (or from the start)
    std::vector<std::uint8_t> bytes;
};

struct ReplayExchange {
    record::DecodedKind kind = record::DecodedKind::Other; // of the updater's message
    std::vector<ReplayAnswer> answers;
};

struct ReplayScript {
    std::vector<ReplayAnswer> atStart; // sent by the unit before the updater said anything
    std::vector<ReplayExchange> exchanges;
};

ReplayScript BuildReplayScript(const record::Record& record);

class CReplayUnit final : public IUnitModel {
public:
    // The answers of `atStart` fall due at `startMs` plus their delays.
    explicit CReplayUnit(ReplayScript script, std::uint64_t startMs = 0);

    void ReceiveBytes(std::span<const std::uint8_t> bytes, std::uint64_t nowMs) override;
    // One whole message from the updater, complete at `nowMs`.
    void Receive(std::span<const std::uint8_t> message, std::uint64_t nowMs);
    bool PopDue(std::uint64_t nowMs, std::vector<std::uint8_t>& out) override;
    std::optional<std::uint64_t> NextDue() const override;
    // Every message of the record has come.
    bool ReachedEnd() const override { return m_received >= m_script.exchanges.size(); }

    // Where the updater did not do what the record says, one line each, oldest first.
    std::vector<std::string> TakeNotes();
    std::size_t Received() const { return m_received; }
    std::size_t Recorded() const { return m_script.exchanges.size(); }
    std::size_t Differences() const { return m_differences; }

private:
    struct Outgoing {
        std::uint64_t dueMs;
        std::vector<std::uint8_t> bytes;
    };
    void Queue(std::uint64_t dueMs, const std::vector<std::uint8_t>& bytes);

    ReplayScript m_script;
    std::deque<Outgoing> m_outbox; // due times never go back: the recorded order holds
    std::size_t m_received = 0;
    std::size_t m_differences = 0;
    std::vector<std::string> m_notes;
    CSysExStream m_stream;
};

} // namespace dravo::sim
