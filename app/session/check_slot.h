// A port session that runs the unit check instead of an update keeps the
// check's report here, for its front end to print once the worker has ended.
#pragma once

#include "update/unit_check.h"

#include <mutex>
#include <optional>

namespace dravo {

class CCheckSlot {
public:
    void StoreCheck(const UnitCheck& check);
    // None before a check has ended.
    std::optional<UnitCheck> LastCheck() const;

private:
    mutable std::mutex m_mutex;
    std::optional<UnitCheck> m_check;
};

} // namespace dravo
