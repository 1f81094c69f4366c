// A hook for tests and benchmarks that start the real program. With the
// environment variable LUMORA_UPDATER_PROBE set (to anything), the program
// reports on stdout, one line each: "instance <n>" and "title <text>" when the
// main window is set up, "shown" when it is first painted, and
// "refused <text>" just before the box that refuses a copy. Without it, nothing.
#pragma once

#include <string_view>

namespace dravo {

void ProbeReport(std::string_view key, std::string_view value = {});

} // namespace dravo
