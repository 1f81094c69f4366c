#include "protocol/exchange_slot.h"

namespace dravo {
namespace {

std::size_t Index(AnswerKind kind) { return static_cast<std::size_t>(kind); }

} // namespace

void CExchangeSlot::Open(AnswerKind expect, std::uint64_t mark)
{
    const std::lock_guard lock(m_mutex);
    m_open = true;
    m_expect = expect;
    m_mark = mark;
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
    m_owed[Index(m_expect)] += m_extraSends + (m_answer ? 0 : 1);
    m_extraSends = 0;
    return std::exchange(m_answer, std::nullopt);
}

void CExchangeSlot::NoteResend()
{
    const std::lock_guard lock(m_mutex);
    if (m_open)
        ++m_extraSends;
}

bool CExchangeSlot::Offer(const Answer& answer, std::uint64_t arrival)
{
    const std::lock_guard lock(m_mutex);
    if (m_open && !m_answer && answer.kind == m_expect && arrival > m_mark) {
        m_answer = answer;
        return true;
    }
    std::uint32_t& owed = m_owed[Index(answer.kind)];
    if (owed > 0)
        --owed;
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
}

void CExchangeSlot::Reset()
{
    const std::lock_guard lock(m_mutex);
    m_open = false;
    m_extraSends = 0;
    m_answer.reset();
    m_owed.fill(0);
}

} // namespace dravo
