#include "sim/sim_host.h"

#include "protocol/reply_handler.h"
#include "sim/message_kind.h"

#include <utility>

namespace dravo::sim {
namespace {

// Adds the time of one call into the unit to a running total, when a clock is set.
class CUnitTimer {
public:
    CUnitTimer(CSimHost::Clock clock, std::uint64_t& total)
        : m_clock(clock)
        , m_total(total)
        , m_start(clock != nullptr ? clock() : 0)
    {
    }
    ~CUnitTimer()
    {
        if (m_clock != nullptr)
            m_total += m_clock() - m_start;
    }
    CUnitTimer(const CUnitTimer&) = delete;
    CUnitTimer& operator=(const CUnitTimer&) = delete;

private:
    CSimHost::Clock m_clock;
    std::uint64_t& m_total;
    std::uint64_t m_start;
};

} // namespace

CSimHost::CSimHost(CSimUnit& unit, HostOptions options)
    : m_unit(unit)
    , m_options(options)
    , m_loss(options.lossSeed)
{
}

bool CSimHost::LinkLoses()
{
    if (m_options.lossOneIn == 0 || std::uniform_int_distribution<std::uint32_t>(1, m_options.lossOneIn)(m_loss) != 1)
        return false;
    ++m_lostMessages;
    return true;
}

void CSimHost::PrepareExecute()
{
    m_state.m_busy.store(true);
    m_state.m_aborted.store(false);
    m_state.m_linkLost.store(false);
    m_state.m_doneEvent.Reset();
}

void CSimHost::CloseWindow()
{
    m_portsOpen = false;
    m_queue.clear();
    m_state.m_aborted.store(true);
    m_state.m_replyStatus.store(REPLY_ABORTED);
    m_state.m_doneEvent.Set();
}

void CSimHost::CloseWindowAfter(MessageKind kind, std::uint32_t occurrence)
{
    m_closeAfter = std::make_pair(kind, occurrence);
}

void CSimHost::LoseLink()
{
    m_portsOpen = false;
    m_queue.clear();
    m_lostAt = m_now;
    m_state.m_linkLost.store(true);
    m_state.m_doneEvent.Set();
}

void CSimHost::LoseLinkAfter(MessageKind kind, std::uint32_t occurrence)
{
    m_loseAfter = std::make_pair(kind, occurrence);
}

int CSimHost::SendSysEx(const std::uint8_t* message, std::uint32_t length)
{
    if (!m_portsOpen || m_sendsFail || message == nullptr || length == 0) {
        ++m_refusedSends;
        return -1;
    }
    const std::span<const std::uint8_t> bytes(message, length);
    const MessageKind kind = ClassifyMessage(bytes);
    const std::uint32_t count = ++m_sent[static_cast<std::size_t>(kind)];
    // The port returns once the message is out; the timer keeps ticking meanwhile.
    // Answers sent by the handler itself go out inside a tick and take no clock.
    if (!m_inTick)
        AdvanceTo(m_now + m_unit.TransferMs(length));
    // A message the link loses went out all the same, as far as the port can tell.
    if (!LinkLoses()) {
        CUnitTimer timer(m_unitClock, m_unitNanoseconds);
        m_unit.Receive(bytes, m_now);
    }
    if (m_closeAfter && m_closeAfter->first == kind && m_closeAfter->second == count)
        CloseWindow();
    if (m_loseAfter && m_loseAfter->first == kind && m_loseAfter->second == count)
        LoseLink();
    return 0;
}

void CSimHost::ShowStep(const char* text)
{
    m_record.steps.emplace_back(text);
    m_record.events.push_back("step " + std::string(text));
}

void CSimHost::ShowStatus(const char* text)
{
    m_record.status = text;
    if (m_options.recordStatuses)
        m_record.statuses.emplace_back(text);
}

void CSimHost::SetProgressRange(std::int32_t low, std::int32_t high)
{
    m_record.rangeLow = low;
    m_record.rangeHigh = high;
}

void CSimHost::SetProgress(std::int32_t position)
{
    m_record.position = position;
}

void CSimHost::ShowError(int textId)
{
    m_record.errors.push_back(textId);
    m_record.events.push_back("error " + std::to_string(textId));
}

void CSimHost::ReturnToIdle()
{
    // Idle enables the port lists, Execute and Rescan Device.
    ++m_record.idleCount;
    m_record.executeEnabled = true;
    m_state.m_busy.store(false);
    m_record.events.emplace_back("idle");
}

void CSimHost::EnableExecute(bool on)
{
    m_record.executeEnabled = on;
    m_record.events.emplace_back(on ? "execute on" : "execute off");
}

std::span<const std::uint8_t> CSimHost::Front()
{
    if (m_queue.empty())
        return {};
    return m_queue.front().bytes;
}

std::uint64_t CSimHost::FrontArrival()
{
    return m_queue.empty() ? 0 : m_queue.front().arrival;
}

void CSimHost::PopFront()
{
    if (!m_queue.empty())
        m_queue.pop_front();
}

void CSimHost::Tick()
{
    while (m_unit.PopDue(m_now, m_incoming)) {
        // A closed input port hears nothing; the queue never holds an empty entry.
        // Each entry is an exact-length copy, so a sanitizer sees any read past its end.
        if (m_portsOpen && !m_incoming.empty() && !LinkLoses())
            m_queue.push_back(Received{{m_incoming.begin(), m_incoming.end()}, ++m_arrivals});
    }
    m_inTick = true;
    OnPollTimer(*this);
    m_inTick = false;
}

// One step of the clock, no further than `limit`: to the next timer tick, or
// with no timer to the next answer that falls due.
void CSimHost::Step(std::uint64_t limit)
{
    if (m_options.tickMs != 0) {
        const std::uint64_t nextTick = (m_now / m_options.tickMs + 1) * m_options.tickMs;
        if (nextTick <= limit) {
            m_now = nextTick;
            Tick();
        } else {
            m_now = limit;
        }
        return;
    }
    const std::optional<std::uint64_t> due = m_unit.NextDue();
    if (due && *due <= limit) {
        m_now = std::max(m_now, *due);
        Tick();
    } else {
        m_now = limit;
    }
}

void CSimHost::AdvanceTo(std::uint64_t time)
{
    while (m_now < time)
        Step(time);
}

bool CSimHost::WaitForEvent(CAutoResetEvent& event, std::uint32_t milliseconds)
{
    const std::uint64_t deadline = m_now + milliseconds;
    if (m_options.tickMs == 0 && !m_inTick)
        Tick(); // without a timer, what is due now is handled now
    for (;;) {
        if (event.TryWait())
            return true;
        if (m_now >= deadline)
            return false;
        Step(deadline);
    }
}

void CSimHost::Pause(std::uint32_t milliseconds)
{
    AdvanceTo(m_now + milliseconds);
}

} // namespace dravo::sim
