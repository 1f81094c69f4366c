// What the window's command line may change. Arguments it does not know are
// left alone: Qt and Wine pass on options of their own.
#pragma once

#include <span>
#include <string>

namespace dravo {

struct WindowOptions {
    // --paced: answers taken on the 50 ms tick only, not as they arrive.
    bool paced = false;
};

WindowOptions ReadWindowOptions(std::span<const std::string> arguments);
// The options of the running application (none without an application object).
WindowOptions CurrentWindowOptions();

} // namespace dravo
