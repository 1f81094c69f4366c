#include "app/session/check_slot.h"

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

void RunCheckInRealTime(IUpdateWindow& window)
{
    const UnitCheck check = RunUnitCheck(window, SystemTimeSource());
    if (auto* slot = dynamic_cast<CCheckSlot*>(&window))
        slot->StoreCheck(check);
}

} // namespace dravo
