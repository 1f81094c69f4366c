/*
 * Passes the unit check between threads under one mutex; LastCheck returns a copy.
 */
#include "app/session/check_slot.h"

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

} // namespace dravo
