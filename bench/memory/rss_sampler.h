// Resident anonymous memory of a running process, from /proc/<pid>/status.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>

namespace dravo::bench {

// RssAnon in KiB; none when the process is gone or is a zombie (no such line).
std::optional<std::uint64_t> RssAnonKiB(pid_t pid);

} // namespace dravo::bench
