// Reads a record back: every message line with its time, direction, kind and
// bytes, and the final line. Any line that is not what a record writes is
// refused with its line number; nothing is guessed.
#pragma once

#include "record/message_decoder.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dravo::record {

struct RecordedMessage {
    std::uint64_t ms = 0;
    Direction direction = Direction::Sent;
    DecodedKind kind = DecodedKind::Other;
    std::vector<std::uint8_t> bytes; // the whole message; only the header of a sent write
    bool shortened = false;          // a sent write, recorded without its data
    // A shortened write's checksum as its line carries it, when it does: what
    // stands for the data the record left out.
    std::optional<std::uint32_t> checksum;
};

struct RecordedOutcome {
    std::uint64_t ms = 0;
    std::string outcome;
    std::string error;
};

struct Record {
    std::vector<RecordedMessage> messages;
    std::optional<RecordedOutcome> outcome; // none when the updater never wrote its last line
};

struct RecordParse {
    std::optional<Record> record; // none when refused
    std::string error;            // "line N: reason"
};

RecordParse ParseRecord(std::string_view text);
RecordParse ReadRecordFile(const std::string& path);

} // namespace dravo::record
