#include "app/main/window_options.h"

namespace dravo {

WindowOptions ParseWindowOptions(std::span<const std::string> args)
{
    WindowOptions options;
    for (const std::string& arg : args) {
        if (arg == "--version")
            options.version = true;
        else if (arg == "--allow-stand-in-images")
            options.allowStandInImages = true;
    }
    return options;
}

} // namespace dravo
