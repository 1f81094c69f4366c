/*
 * Reads /proc/<pid>/status line by line and returns the number after the "RssAnon:" tag, in kB as
 * the kernel prints it, or nothing if no line has that tag.
 */
#include "bench/memory/rss_sampler.h"

#include <fstream>
#include <string>

namespace dravo::bench {

std::optional<std::uint64_t> RssAnonKiB(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        // "RssAnon:	    1234 kB"
        if (line.rfind("RssAnon:", 0) == 0)
            return std::stoull(line.substr(8));
    }
    return std::nullopt;
}

} // namespace dravo::bench
