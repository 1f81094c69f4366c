#include "sim/program/unit_pump.h"

namespace dravo::sim {

CUnitPump::CUnitPump(IUnitModel& unit, ByteRing& fromHost, ByteRing& toHost)
    : m_unit(unit)
    , m_fromHost(fromHost)
    , m_toHost(toHost)
{
}

void CUnitPump::Step(std::uint64_t nowMs)
{
    for (;;) {
        const std::size_t count = m_fromHost.Read(m_chunk);
        if (count == 0)
            break;
        m_unit.ReceiveBytes(std::span(m_chunk.data(), count), nowMs);
    }
    for (;;) {
        if (m_held.empty() && !m_unit.PopDue(nowMs, m_held))
            break;
        if (m_held.size() + FRAME_HEADER > m_toHost.Capacity()) {
            m_held.clear(); // could never fit: no answer of the protocol comes near
            continue;
        }
        if (!WriteFrame(m_toHost, m_held))
            break; // the port is behind; the answer waits for room, in order
        m_held.clear();
    }
}

std::optional<std::uint64_t> CUnitPump::NextDue() const
{
    return m_unit.NextDue();
}

bool CUnitPump::FinishAnswered() const
{
    return m_unit.ReachedEnd() && m_held.empty() && !m_unit.NextDue().has_value();
}

} // namespace dravo::sim
