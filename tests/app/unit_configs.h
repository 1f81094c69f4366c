// Simulated units that make an update fail in the window tests' usual ways.
#pragma once

#include "sim/sim_config.h"

namespace dravo::test {

inline sim::UnitConfig NotInUpdateMode()
{
    sim::UnitConfig config;
    config.updateMode = false;
    return config;
}

// A family the updater does not accept.
inline sim::UnitConfig ForeignModel()
{
    sim::UnitConfig config;
    config.model = 0x63;
    return config;
}

// Every message of `kind` is refused with a status reply.
inline sim::UnitConfig RefusesEvery(sim::MessageKind kind)
{
    sim::UnitConfig config;
    sim::Fault refuse;
    refuse.kind = kind;
    refuse.count = 0; // every one
    refuse.action = sim::FaultAction::Refuse;
    config.faults.push_back(refuse);
    return config;
}

} // namespace dravo::test
