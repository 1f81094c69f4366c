#include "app/main/probe.h"

#include <cstdio>
#include <cstdlib>

namespace dravo {

void ProbeReport(std::string_view key, std::string_view value)
{
    static const bool enabled = std::getenv("LUMORA_UPDATER_PROBE") != nullptr;
    if (!enabled)
        return;
    std::fwrite(key.data(), 1, key.size(), stdout);
    if (!value.empty()) {
        std::fputc(' ', stdout);
        std::fwrite(value.data(), 1, value.size(), stdout);
    }
    std::fputc('\n', stdout);
    // A pipe is block-buffered: the reader waits for this line.
    std::fflush(stdout);
}

} // namespace dravo
