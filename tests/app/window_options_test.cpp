// The window program's command line: --version, --paced and the expert's
// --allow-stand-in-images; anything else is left to the framework.
#include "app/main/window_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace dravo {
namespace {

// Only exact, case-sensitive spellings count, and repeats are harmless: "--paced=1", "-paced" and
// "--PACED" set nothing, "--paced" twice still just sets paced, and unknown words such as "-style
// fusion" or "--in" are skipped without disturbing the options after them.
TEST(WindowOptions, TakesItsOptionsAndLeavesTheRest)
{
    struct Case {
        std::vector<std::string> args;
        bool version;
        bool allow;
        // Defaults to false, so rows without --paced give only the first two flags.
        bool paced = false;
    };
    const Case cases[] = {
        {{}, false, false},
        {{"--version"}, true, false},
        {{"--allow-stand-in-images"}, false, true},
        {{"-style", "fusion", "--allow-stand-in-images", "--version"}, true, true},
        {{"--allow-stand-in-images=1", "--allow"}, false, false},
        {{"--paced"}, false, false, true},
        {{"--paced", "--paced", "--version", "--version"}, true, false, true},
        {{"--paced=1", "-paced", "--PACED"}, false, false, false},
        {{"--in", "--paced", "unknown", "--allow-stand-in-images"}, false, true, true},
    };
    for (const Case& c : cases) {
        const WindowOptions options = ParseWindowOptions(c.args);
        // The argument count is streamed to help tell the failing row apart.
        EXPECT_EQ(options.version, c.version) << c.args.size();
        EXPECT_EQ(options.allowStandInImages, c.allow) << c.args.size();
        EXPECT_EQ(options.paced, c.paced) << c.args.size();
    }
}

} // namespace
} // namespace dravo
