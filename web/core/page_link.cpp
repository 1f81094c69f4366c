/*
 * Queues each MIDI IN message with a running number, runs the reply handler on it straight away
 * and wakes the waiting worker. A lost link or a close flags the shared UpdateState, sets its done
 * event and wakes the worker too. PrepareExecute must run before each update so that no stale
 * message or flag reaches it.
 */
#include "web/core/page_link.h"

#include "protocol/reply_codes.h"
#include "protocol/reply_handler.h"
#include "web/core/page_host.h"

namespace dravo::web {

void CPageLink::PrepareExecute()
{
    m_queue.clear();
    m_lost = false;
    m_state.m_aborted = false;
    m_state.m_linkLost = false;
    m_state.m_busy = true;
    m_state.m_doneEvent.Reset();
}

void CPageLink::Arrive(std::span<const std::uint8_t> message)
{
    // After LoseLink, arrivals are dropped until PrepareExecute clears the flag.
    if (message.empty() || message.size() > MAX_ARRIVING_MESSAGE || m_lost)
        return;
    m_record.Received(message);
    // Numbering starts at 1, so FrontArrival's 0 can only mean an empty queue.
    m_queue.push_back({{message.begin(), message.end()}, ++m_arrivals});
    // The handler may answer the unit, and that send cannot bring another
    // arrival in on this thread; still, never run it inside itself.
    if (!m_inHandler) {
        m_inHandler = true;
        OnPollTimer(*this);
        m_inHandler = false;
    }
    // Called even when the handler already ran, so a worker suspended in HostWait looks at the
    // queue and the state again.
    HostWake();
}

void CPageLink::LoseLink()
{
    m_lost = true;
    m_state.m_linkLost = true;
    m_state.m_doneEvent.Set();
    HostWake();
}

void CPageLink::Close()
{
    m_state.m_aborted = true;
    m_state.m_replyStatus = REPLY_ABORTED;
    m_state.m_doneEvent.Set();
    HostWake();
}

int CPageLink::SendSysEx(const std::uint8_t* message, std::uint32_t length)
{
    if (m_lost || message == nullptr || length == 0)
        return -1;
    if (HostSend(message, length) != 0)
        return -1;
    m_record.Sent({message, length});
    return 0;
}

std::span<const std::uint8_t> CPageLink::Front()
{
    if (m_queue.empty())
        return {};
    return m_queue.front().bytes;
}

void CPageLink::PopFront()
{
    if (!m_queue.empty())
        m_queue.pop_front();
}

std::uint64_t CPageLink::FrontArrival()
{
    return m_queue.empty() ? 0 : m_queue.front().arrival;
}

} // namespace dravo::web
