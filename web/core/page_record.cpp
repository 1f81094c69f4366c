/*
 * Builds the page's update record as text. Begin opens it at a start time, and each sent or
 * received message adds one line stamped with the milliseconds since then. Finish appends the
 * outcome line and closes the record, so messages after Finish or before the first Begin are not
 * recorded.
 */
#include "web/core/page_record.h"

#include "app/session/guidance.h"
#include "app/session/update_record.h"
#include "web/core/page_host.h"
#include "web/core/page_resources.h"

namespace dravo::web {

void CPageRecord::Begin(std::uint64_t nowMs)
{
    m_text.clear();
    m_startMs = nowMs;
    m_open = true;
}

std::uint64_t CPageRecord::Elapsed() const
{
    const auto now = static_cast<std::uint64_t>(HostNow());
    // A clock reading earlier than the start gives 0 rather than wrapping the unsigned difference.
    return now > m_startMs ? now - m_startMs : 0;
}

void CPageRecord::Sent(std::span<const std::uint8_t> message)
{
    if (!m_open)
        return;
    m_text += record::FormatMessageLine(Elapsed(), record::Direction::Sent, message);
    m_text += '\n';
}

void CPageRecord::Received(std::span<const std::uint8_t> message)
{
    if (!m_open)
        return;
    m_text += record::FormatMessageLine(Elapsed(), record::Direction::Received, message);
    m_text += '\n';
}

void CPageRecord::Finish(const UpdateOutcome& outcome, std::uint64_t nowMs)
{
    if (!m_open)
        return;
    m_open = false;
    const std::string error = outcome.errorText == 0 ? std::string()
                                                     : LoadPageText(static_cast<unsigned>(outcome.errorText));
    const record::OutcomeProof proof = ProofOf(outcome);
    m_text += record::FormatOutcomeLine(nowMs > m_startMs ? nowMs - m_startMs : 0, RecordEnding(outcome), error,
                                        &proof);
    m_text += '\n';
}

} // namespace dravo::web
