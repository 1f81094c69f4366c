// The window program's command line: --version, and --allow-stand-in-images
// for an expert who runs a build with the stand-in images against another
// simulator. Nothing in the window offers the latter. Other arguments are
// left alone.
#pragma once

#include <span>
#include <string>

namespace dravo {

struct WindowOptions {
    bool version = false;
    bool allowStandInImages = false;
};

WindowOptions ParseWindowOptions(std::span<const std::string> args);

} // namespace dravo
