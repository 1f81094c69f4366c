// The simulated unit: 4 MiB of NOR flash, its update mode, family code and
// every answer of the protocol, with a timing model and fault injection.
// Independent of any transport: messages go in with the virtual time they
// arrived, answers come out when their time has come.
#pragma once

#include "sim/sim_config.h"
#include "sim/sysex_stream.h"
#include "sim/unit_model.h"

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <vector>

namespace dravo::sim {

struct WriteRecord {
    std::uint32_t address;
    std::uint32_t length;
    std::uint8_t status; // what the unit answered (or would have, for a dropped answer)
};

struct EraseRecord {
    std::uint32_t address;
    std::uint32_t size;
    std::uint8_t status;
};

// What the unit received, for a test to check.
struct SimRecord {
    std::array<std::uint32_t, MESSAGE_KIND_COUNT> received{};
    std::vector<MessageKind> sequence;
    std::vector<std::uint64_t> arrivalMs; // when each message of `sequence` arrived
    std::vector<WriteRecord> writes;      // every write message taken apart (not the refused-by-fault ones)
    std::vector<EraseRecord> erases;
    std::vector<std::uint8_t> acks;            // kk of each Acknowledgement
    std::vector<std::uint8_t> identityReplies; // byte 6 of each Identity Reply from the updater
    std::uint32_t wrongModel = 0;              // manufacturer messages for another family code
    std::uint32_t unanswered = 0;              // messages that came while the unit was silent

    std::uint32_t Count(MessageKind kind) const { return received[static_cast<std::size_t>(kind)]; }
};

class CSimUnit final : public IUnitModel {
public:
    explicit CSimUnit(UnitConfig config = {});

    // One whole message, complete at virtual time `nowMs`.
    void Receive(std::span<const std::uint8_t> message, std::uint64_t nowMs);
    // Raw bytes as they come down a cable, garbage included.
    void ReceiveBytes(std::span<const std::uint8_t> bytes, std::uint64_t nowMs) override;

    // Takes the oldest outgoing message whose time has come; false when none has.
    bool PopDue(std::uint64_t nowMs, std::vector<std::uint8_t>& out) override;
    std::optional<std::uint64_t> NextDue() const override;
    // The finish message has come.
    bool ReachedEnd() const override { return m_record.Count(MessageKind::Finish) > 0; }

    // Time a message of `bytes` takes on the line.
    std::uint64_t TransferMs(std::size_t bytes) const;

    std::span<const std::uint8_t> Flash() const { return m_flash; }
    // Sets flash bytes as they are, outside the protocol (a test's starting state).
    // False, changing nothing, when the range is not inside the flash.
    bool Program(std::uint32_t address, std::span<const std::uint8_t> bytes);
    // Copies the flash out; false when `out` is not FLASH_SIZE bytes.
    bool DumpFlash(std::span<std::uint8_t> out) const;
    bool DumpFlashToFile(const char* path) const;

    const SimRecord& Record() const { return m_record; }
    const UnitConfig& Config() const { return m_config; }
    bool InUpdateMode() const { return m_config.updateMode; }
    void SetUpdateMode(bool on) { m_config.updateMode = on; }
    std::uint32_t GarbageBytes() const { return m_stream.GarbageBytes(); }

private:
    struct Outgoing {
        std::uint64_t dueMs;
        std::vector<std::uint8_t> bytes;
    };
    // The answer to one message, before faults and timing are applied.
    struct Answer {
        std::vector<std::uint8_t> bytes; // empty: no answer
        std::uint32_t busyMs = 0;        // time the unit works on it
    };

    const Fault* FaultFor(MessageKind kind) const;
    Answer Handle(MessageKind kind, std::span<const std::uint8_t> message);
    Answer HandleIdentityRequest(std::span<const std::uint8_t> message) const;
    Answer HandleWrite(std::span<const std::uint8_t> message);
    Answer HandleErase(std::span<const std::uint8_t> message);
    Answer HandleRead(std::span<const std::uint8_t> message) const;
    Answer HandleShort(std::span<const std::uint8_t> message) const;
    std::vector<std::uint8_t> StatusReply(std::uint8_t status) const;
    void Queue(std::uint64_t readyMs, std::vector<std::uint8_t> bytes);
    // Outside the line's order: an answer that does not wait for the ones before it.
    void InsertDue(std::uint64_t due, std::vector<std::uint8_t> bytes);
    void QueueInjections(std::uint64_t nowMs);

    UnitConfig m_config;
    std::vector<std::uint8_t> m_flash;
    std::deque<Outgoing> m_outbox;  // in order of due time, ties in order of queueing
    std::uint64_t m_busyUntil = 0;  // the unit handles one message at a time
    std::uint64_t m_lineFreeAt = 0; // and sends one at a time
    std::uint32_t m_messages = 0;
    std::size_t m_nextInjection = 0;
    SimRecord m_record;
    CSysExStream m_stream;
    std::array<std::uint8_t, MAX_TRANSFER> m_scratch{};
};

} // namespace dravo::sim
