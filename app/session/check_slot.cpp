#include "app/session/check_slot.h"

#include "app/session/port_session.h"
#include "timing/time_source.h"

namespace dravo {

void CCheckSlot::StoreCheck(const UnitCheck& check)
{
    std::lock_guard lock(m_mutex);
    m_check = check;
}

std::optional<UnitCheck> CCheckSlot::LastCheck() const
{
    std::lock_guard lock(m_mutex);
    return m_check;
}

void RunCheckInRealTime(CPortSession& session)
{
    session.CheckSlot().StoreCheck(RunUnitCheck(session.Window(), SystemTimeSource()));
}

} // namespace dravo
