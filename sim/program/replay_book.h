// A record turned into answers by message: for each message the updater sent,
// named by its kind (and, for an erase, a write or a read, its address and
// length), the answers the recorded unit gave each time it came, in the order
// it came. So a replay answers an update whose checkpoints fall elsewhere: the
// n-th write to an address gets what the n-th write there got, whatever was
// sent in between.
#pragma once

#include "record/message_decoder.h"
#include "record/record_reader.h"

#include <compare>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <vector>

namespace dravo::sim {

struct ReplayAnswer {
    std::uint64_t delayMs = 0; // from the updater's message it answers (or from the start)
    std::vector<std::uint8_t> bytes;
};

// What a message is, as far as the unit's answer depends on it.
struct MessageKey {
    record::DecodedKind kind = record::DecodedKind::Other;
    std::uint32_t address = 0; // erase, write and read only
    std::uint32_t count = 0;   // erase size, write length, read count

    auto operator<=>(const MessageKey&) const = default;
};

MessageKey KeyOf(record::Direction direction, std::span<const std::uint8_t> message);

// How the recorded unit met reads the record has no answer for: from its
// flash, or as it met every recorded read beyond the stamp (refused, or not answered).
enum class UnrecordedReads : std::uint8_t { FromFlash, Refused, Ignored };

// A recorded read's data, where the record's erases and accepted writes had
// not yet touched it: what the flash held before the update.
struct FlashSeed {
    std::uint32_t address = 0;
    std::vector<std::uint8_t> bytes;
};

struct ReplayBook {
    std::vector<ReplayAnswer> atStart; // what the unit sent before the updater said anything
    // Each key's occurrences in the order sent; an empty one is a recorded loss.
    std::map<MessageKey, std::vector<std::vector<ReplayAnswer>>> answers;
    // Each write occurrence's recorded checksum (none when its line had none).
    std::map<MessageKey, std::vector<std::optional<std::uint32_t>>> writeChecksums;
    std::size_t recordedMessages = 0;
    std::uint8_t model = 0x64; // the family code the unit's answers carry
    UnrecordedReads unrecordedReads = UnrecordedReads::FromFlash;
    std::vector<std::uint8_t> readRefusal; // how a read was refused, for UnrecordedReads::Refused
    std::vector<FlashSeed> seeds;          // in the record's order
    // How a write was accepted (a status or a done reply), for writes beyond the record.
    std::optional<std::vector<std::uint8_t>> writeAccepted;
    // The first answer of the kind's latest answered occurrence: a message
    // beyond the record that the flash does not decide is answered so.
    std::map<record::DecodedKind, ReplayAnswer> lastAnswer;

    // The recorded answers to the `occurrence`-th (from 1) message of `key`;
    // null when the record holds fewer.
    const std::vector<ReplayAnswer>* Answers(const MessageKey& key, std::size_t occurrence) const;
    std::optional<std::uint32_t> WriteChecksum(const MessageKey& key, std::size_t occurrence) const;
};

// Which sent message each received one answers: an Identity Reply the latest
// Identity Request before it, read data the latest read, a done reply the
// latest write, a status reply the latest write, erase, mode query or finish
// (or read, unless it says "accepted"). A message the unit sends on its own
// (a command, an Identity Request, anything else) goes with the latest
// message before it. Late answers and copies so stay where the updater met them.
ReplayBook BuildReplayBook(const record::Record& record);

// Whether `answer` accepts an erase or a write: status 0, or a done reply.
bool Accepts(std::span<const std::uint8_t> answer);

// The raw data of a read data reply of `count` bytes with a good checksum; none otherwise.
std::optional<std::vector<std::uint8_t>> ReadDataOf(std::span<const std::uint8_t> answer, std::uint32_t count);

} // namespace dravo::sim
