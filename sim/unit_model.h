// What a transport needs of a unit: bytes in with the time they arrived,
// answers out once their time has come. The simulated unit and a replay of a
// recorded one both are such a unit.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace dravo::sim {

class IUnitModel {
public:
    virtual ~IUnitModel() = default;
    // Raw bytes as they come down a cable, complete at virtual time `nowMs`.
    virtual void ReceiveBytes(std::span<const std::uint8_t> bytes, std::uint64_t nowMs) = 0;
    // Takes the oldest outgoing message whose time has come; false when none has.
    virtual bool PopDue(std::uint64_t nowMs, std::vector<std::uint8_t>& out) = 0;
    virtual std::optional<std::uint64_t> NextDue() const = 0;
    // The update has reached its end for this unit (the finish message came, or
    // a replay has played its record out); its last answers may still be due.
    virtual bool ReachedEnd() const = 0;
};

} // namespace dravo::sim
