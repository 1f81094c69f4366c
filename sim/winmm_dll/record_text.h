// What the unit received, as the small text file a test reads back:
// one "name count" line per message kind, then "garbage N".
#pragma once

#include "sim/sim_unit.h"

#include <string>
#include <string_view>

namespace dravo::simdll {

std::string_view MessageKindName(sim::MessageKind kind);
std::string RecordText(const sim::CSimUnit& unit);

} // namespace dravo::simdll
