// The program's own resources: the .res compiled from res/updater.rc at build
// time and embedded in the executable's read-only data.
#pragma once

#include <cstdint>
#include <span>

#include "platform/resources/res_file.h"

namespace dravo::resources {

// The embedded bytes where they lie; valid for the whole life of the process.
std::span<const std::uint8_t> EmbeddedResBytes();

// The embedded file, validated once on first use (thread-safe).
const ResFile& ProgramResources();

} // namespace dravo::resources
