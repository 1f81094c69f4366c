// Hands what the port session sees to a message record.
#pragma once

#include "app/ports/message_tap.h"
#include "record/message_record.h"
#include "update/update_outcome.h"

namespace dravo::cli {

class CRecordTap final : public IMessageTap {
public:
    explicit CRecordTap(record::CMessageRecord& record) : m_record(record) {}
    void OnSent(std::span<const std::uint8_t> message) override { m_record.Sent(message); }
    void OnReceived(std::span<const std::uint8_t> message) override { m_record.Received(message); }

private:
    record::CMessageRecord& m_record;
};

// What the outcome line says of how the update proved its work.
inline record::OutcomeProof ProofOf(const UpdateOutcome& outcome)
{
    return record::OutcomeProof{ProbeFormName(outcome.checkpoints), outcome.checkpointCount,
                                outcome.rewrittenChunks, outcome.verified};
}

} // namespace dravo::cli
