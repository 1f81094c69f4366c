// The record of each update a front end runs: every message to and from the
// unit and how the update ended, in the file the user named or else in a new
// file of the state folder. Given to the port session as its message tap once;
// each Begin starts the next update's file.
#pragma once

#include "app/session/message_tap.h"
#include "record/message_record.h"
#include "update/update_outcome.h"

#include <ctime>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace dravo {

class CUpdateRecord final : public IMessageTap {
public:
    // Ends the record before, then opens the next: at `path` when given, or a
    // new file in the state folder (older ones beyond the kept number removed).
    // False, with the reason in `error`, when no record is kept this time.
    bool Begin(const std::optional<std::string>& path, std::string& error);
    // Writes how the update ended ("completed", "failed", "interrupted") and
    // the text of its last error box (0: none); later calls do nothing. False
    // when the record could not be written completely.
    // `proof`, when given, says how the update proved its work.
    bool Finish(std::string_view ending, int errorText, const record::OutcomeProof* proof = nullptr);
    // The file of the current record; empty when none is kept.
    std::string Path() const;

    void OnSent(std::span<const std::uint8_t> message) override;
    void OnReceived(std::span<const std::uint8_t> message) override;

    // The time a record file is named after; tests set their own.
    void SetClock(std::time_t (*now)()) { m_now = now; }

private:
    mutable std::mutex m_mutex;
    std::unique_ptr<record::CMessageRecord> m_record;
    std::string m_path;
    std::time_t (*m_now)() = [] { return std::time(nullptr); };
};

// What the outcome line says of how the update proved its work.
inline record::OutcomeProof ProofOf(const UpdateOutcome& outcome)
{
    return record::OutcomeProof{CheckpointFormName(outcome.checkpoints),
                                outcome.checkpointCount,
                                outcome.rewrittenChunks,
                                outcome.verified,
                                ReadBackName(outcome.readBack),
                                outcome.bootRewrittenAfterReadBack};
}

// The line that names a record after a failure.
std::string RecordNote(std::string_view path);

} // namespace dravo
