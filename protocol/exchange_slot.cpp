#include "protocol/exchange_slot.h"

namespace dravo {
namespace {

std::size_t Index(AnswerKind kind)
{
    return static_cast<std::size_t>(kind);
}

} // namespace

void CExchangeSlot::Open(AnswerKind expect, std::uint64_t mark, std::uint32_t readLength)
{
    const std::lock_guard lock(m_mutex);
    m_open = true;
    m_expect = expect;
    m_mark = mark;
    m_readLength = expect == AnswerKind::ReadData ? readLength : 0;
    m_extraSends = 0;
    m_answer.reset();
}

std::optional<Answer> CExchangeSlot::Close()
{
    const std::lock_guard lock(m_mutex);
    if (!m_open)
        return std::nullopt;
    m_open = false;
    // Every attempt but the one answered still has an answer on its way.
    m_lastKind = m_expect;
    m_lastOwed = m_extraSends + (m_answer ? 0 : 1);
    m_owed[Index(m_expect)] += m_lastOwed;
    m_extraSends = 0;
    return std::exchange(m_answer, std::nullopt);
}

void CExchangeSlot::NoteResend()
{
    const std::lock_guard lock(m_mutex);
    if (m_open)
        ++m_extraSends;
}

bool CExchangeSlot::Takes(const Answer& answer, std::uint64_t arrival) const
{
    if (!m_open || m_answer || arrival <= m_mark)
        return false;
    if (answer.kind == m_expect) {
        // Data of another length answers an earlier read (a late one, or a
        // copy), whether or not one is owed: taking it would judge this read
        // by another's bytes.
        return m_expect != AnswerKind::ReadData || m_readLength == 0 || answer.dataLength == 0 ||
               answer.dataLength == m_readLength;
    }
    // A unit may refuse a read with a status reply; one that nobody else is
    // owed is that refusal. A status 0 is never a read's answer.
    return m_expect == AnswerKind::ReadData && answer.kind == AnswerKind::Status && answer.status != REPLY_OK &&
           m_owed[Index(AnswerKind::Status)] == 0;
}

void CExchangeSlot::OpenAhead(std::uint64_t mark, std::uint32_t readLength)
{
    const std::lock_guard lock(m_mutex);
    m_ahead = true;
    m_aheadMark = mark;
    m_aheadLength = readLength;
    m_aheadAnswer.reset();
}

void CExchangeSlot::PromoteAhead()
{
    const std::lock_guard lock(m_mutex);
    if (!m_ahead)
        return;
    m_open = true;
    m_expect = AnswerKind::ReadData;
    m_mark = m_aheadMark;
    m_readLength = m_aheadLength;
    m_extraSends = 0;
    m_answer = std::exchange(m_aheadAnswer, std::nullopt);
    m_ahead = false;
}

void CExchangeSlot::DropAhead()
{
    const std::lock_guard lock(m_mutex);
    if (m_ahead && !m_aheadAnswer)
        ++m_owed[Index(AnswerKind::ReadData)];
    m_ahead = false;
    m_aheadAnswer.reset();
}

bool CExchangeSlot::Offer(const Answer& answer, std::uint64_t arrival)
{
    const std::lock_guard lock(m_mutex);
    if (Takes(answer, arrival)) {
        m_answer = answer;
        return true;
    }
    // Only data of its own length answers the read sent ahead: in order, the
    // open read's answer (or one that did not check) comes before it.
    if (m_ahead && !m_aheadAnswer && answer.kind == AnswerKind::ReadData && arrival > m_aheadMark &&
        answer.dataLength == m_aheadLength && (!m_open || m_answer)) {
        m_aheadAnswer = answer;
        return true;
    }
    std::uint32_t& owed = m_owed[Index(answer.kind)];
    if (owed > 0) {
        --owed;
        if (m_watch == answer.kind && !m_late)
            m_late = answer;
        return false;
    }
    // A status answer nobody waits for and nobody is owed: some status answer
    // taken earlier belonged to another message. (A stray read reply is told
    // apart by its length and data, a stray Identity Reply answers no flash work.)
    if (answer.kind == AnswerKind::Status)
        m_outOfStep = true;
    else if (answer.kind == AnswerKind::ReadData)
        m_strayRead = true;
    return false;
}

bool CExchangeSlot::Answered() const
{
    const std::lock_guard lock(m_mutex);
    return m_answer.has_value();
}

std::uint32_t CExchangeSlot::Owed(AnswerKind kind) const
{
    const std::lock_guard lock(m_mutex);
    return m_owed[Index(kind)];
}

void CExchangeSlot::ForgiveOwed()
{
    const std::lock_guard lock(m_mutex);
    m_owed.fill(0);
    // Forgiving the checkpoint's own resends would let their answers, still
    // to come, be taken for the next message's.
    m_owed[Index(m_lastKind)] = m_open ? 0 : m_lastOwed;
}

void CExchangeSlot::WatchLate(AnswerKind kind)
{
    const std::lock_guard lock(m_mutex);
    m_watch = kind;
    m_late.reset();
}

std::optional<Answer> CExchangeSlot::TakeLate()
{
    const std::lock_guard lock(m_mutex);
    m_watch.reset();
    return std::exchange(m_late, std::nullopt);
}

bool CExchangeSlot::TakeOutOfStep()
{
    const std::lock_guard lock(m_mutex);
    return std::exchange(m_outOfStep, false);
}

bool CExchangeSlot::TakeStrayRead()
{
    const std::lock_guard lock(m_mutex);
    return std::exchange(m_strayRead, false);
}

bool CExchangeSlot::OutOfStep() const
{
    const std::lock_guard lock(m_mutex);
    return m_outOfStep;
}

void CExchangeSlot::Reset()
{
    const std::lock_guard lock(m_mutex);
    m_open = false;
    m_extraSends = 0;
    m_lastOwed = 0;
    m_answer.reset();
    m_ahead = false;
    m_aheadAnswer.reset();
    m_owed.fill(0);
    m_watch.reset();
    m_late.reset();
    m_outOfStep = false;
    m_strayRead = false;
}

} // namespace dravo
