// The window program's command line: --version; --paced, answers taken on
// the 50 ms tick only; and --allow-stand-in-images for an expert who runs a
// build with the stand-in images against another simulator (nothing in the
// window offers it). Arguments it does not know are left alone: Qt and Wine
// pass on options of their own.
#pragma once

#include <span>
#include <string>

namespace dravo {

struct WindowOptions {
    bool version = false;
    bool allowStandInImages = false;
    // --paced: answers taken on the 50 ms tick only, not as they arrive.
    bool paced = false;
};

WindowOptions ParseWindowOptions(std::span<const std::string> args);
// The options of the running application (none without an application object).
WindowOptions CurrentWindowOptions();

} // namespace dravo
