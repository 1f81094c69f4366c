// A unit that answers as a recorded one did. Each message from the updater is
// answered by what it is: the n-th time a message of its kind (and, for an
// erase, a write or a read, its address and length) comes, it gets what the
// record's n-th such message got, with the recorded delays; a recorded loss
// stays a loss. Beneath it a simulated unit keeps the flash the recorded
// erases and accepted writes built, so a read or a write the record has no
// answer for is answered from that flash, and each such departure is noted.
#pragma once

#include "sim/program/replay_book.h"
#include "sim/sim_unit.h"
#include "sim/sysex_stream.h"
#include "sim/unit_model.h"

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace dravo::sim {

class CReplayUnit final : public IUnitModel {
public:
    // The answers of `atStart` fall due at `startMs` plus their delays.
    explicit CReplayUnit(ReplayBook book, std::uint64_t startMs = 0);

    void ReceiveBytes(std::span<const std::uint8_t> bytes, std::uint64_t nowMs) override;
    // One whole message from the updater, complete at `nowMs`.
    void Receive(std::span<const std::uint8_t> message, std::uint64_t nowMs);
    bool PopDue(std::uint64_t nowMs, std::vector<std::uint8_t>& out) override;
    std::optional<std::uint64_t> NextDue() const override;
    // The finish message has come, or every message of the record has.
    bool ReachedEnd() const override;

    // Each departure from the record, one line each, oldest first.
    std::vector<std::string> TakeNotes();
    std::size_t Received() const { return m_received; }
    std::size_t Recorded() const { return m_book.recordedMessages; }
    std::size_t Departures() const { return m_departures; }
    // Recorded messages that have not come (yet): their answers were never sent.
    std::size_t Unplayed() const { return m_unplayed; }

    std::span<const std::uint8_t> Flash() const { return m_flash.Flash(); }
    bool DumpFlashToFile(const char* path) const { return m_flash.DumpFlashToFile(path); }

private:
    struct Outgoing {
        std::uint64_t dueMs;
        std::vector<std::uint8_t> bytes;
    };
    void Queue(std::uint64_t dueMs, const std::vector<std::uint8_t>& bytes);
    // The flash unit's answers to `message`, which it takes in at once.
    std::vector<std::vector<std::uint8_t>> ToFlash(std::span<const std::uint8_t> message);
    void FollowRecord(const MessageKey& key, std::span<const std::uint8_t> message,
                      const std::vector<ReplayAnswer>& answers);
    void Depart(const MessageKey& key, std::size_t occurrence, std::span<const std::uint8_t> message,
                std::uint64_t nowMs);
    void Note(const MessageKey& key, std::size_t occurrence, const std::string& what);

    ReplayBook m_book;
    CSimUnit m_flash; // no faults and no timing: only its flash and its answers count
    std::map<MessageKey, std::size_t> m_seen;
    std::deque<Outgoing> m_outbox; // due times never go back: the recorded order holds
    std::size_t m_received = 0;
    std::size_t m_departures = 0;
    std::size_t m_unplayed = 0;
    bool m_finished = false;
    std::vector<std::string> m_notes;
    CSysExStream m_stream;
};

} // namespace dravo::sim
