// The record of one update: a JSON line for every message to and from the unit,
// then one line with how the update ended. Safe to call from several threads
// (the worker and the timer both send); the lines come out in the order of the
// calls, each written whole and flushed, so a crash keeps what went before.
#pragma once

#include "record/message_decoder.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>

namespace dravo::record {

// Milliseconds since the record began.
using RecordClock = std::function<std::uint64_t()>;
// A steady clock that starts at 0 now.
RecordClock SteadyRecordClock();

// One message as a line, without its newline. A sent write carries its header
// bytes, the message's length and checksum, never its data.
std::string FormatMessageLine(std::uint64_t ms, Direction direction, std::span<const std::uint8_t> message);
// How the update proved its work, for the outcome line.
struct OutcomeProof {
    std::string_view checkpoints; // "read", "identity" or "none": how checkpoints reached the unit
    std::uint32_t checkpointCount = 0;
    std::uint32_t rewrittenChunks = 0;       // chunks written again because a checkpoint or the read-back asked
    bool verified = false;                   // every byte the plan touched read back as it must be
    std::string_view readBack = "not-run";   // "equal", "unreadable" (the unit serves no reads), "off", "not-run"
    bool bootRewrittenAfterReadBack = false; // the boot region, skipped for its stamp, read back different
};

std::string FormatOutcomeLine(std::uint64_t ms, std::string_view outcome, std::string_view errorText,
                              const OutcomeProof* proof = nullptr);

class CMessageRecord {
public:
    // Creates or truncates `path`; none, with the system's reason in `error`, when it cannot.
    static std::unique_ptr<CMessageRecord> Open(const std::string& path, std::string& error,
                                                RecordClock clock = SteadyRecordClock());
    ~CMessageRecord();
    CMessageRecord(const CMessageRecord&) = delete;
    CMessageRecord& operator=(const CMessageRecord&) = delete;

    void Sent(std::span<const std::uint8_t> message);
    void Received(std::span<const std::uint8_t> message);
    // The last line; later calls write nothing. False when any line could not be
    // written or the file could not be closed cleanly.
    bool Finish(std::string_view outcome, std::string_view errorText, const OutcomeProof* proof = nullptr);

private:
    CMessageRecord(std::FILE* file, RecordClock clock);
    void WriteLocked(const std::string& line);
    void Message(Direction direction, std::span<const std::uint8_t> message);

    std::mutex m_mutex;
    std::FILE* m_file;
    RecordClock m_clock;
    bool m_finished = false;
    bool m_failed = false;
};

} // namespace dravo::record
