// Moves bytes between the unit (simulated or replayed) and the rings of its ports, on the
// program's main thread: what came in goes to the unit with the time it
// arrived, each answer goes out once its time has come.
#pragma once

#include "sim/program/frames.h"
#include "sim/unit_model.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace dravo::sim {

class CUnitPump {
public:
    CUnitPump(IUnitModel& unit, ByteRing& fromHost, ByteRing& toHost);

    // Feeds everything received so far, then queues every answer due by `nowMs`.
    void Step(std::uint64_t nowMs);
    // When the next answer falls due; none when nothing waits.
    std::optional<std::uint64_t> NextDue() const;
    // Every answer due so far is in the ring (none waits for room).
    bool AllQueued() const { return m_held.empty(); }
    // The unit reached its end and everything it had to say is in the ring.
    bool FinishAnswered() const;

private:
    IUnitModel& m_unit;
    ByteRing& m_fromHost;
    ByteRing& m_toHost;
    std::vector<std::uint8_t> m_held; // an answer that found the ring full
    std::array<std::uint8_t, 16384> m_chunk{};
};

} // namespace dravo::sim
