#include "app/main/window_options.h"

#include "platform/framework/afx.h"

namespace dravo {

WindowOptions ParseWindowOptions(std::span<const std::string> args)
{
    WindowOptions options;
    for (const std::string& arg : args) {
        if (arg == "--version")
            options.version = true;
        else if (arg == "--allow-stand-in-images")
            options.allowStandInImages = true;
        else if (arg == "--paced")
            options.paced = true;
    }
    return options;
}

WindowOptions CurrentWindowOptions()
{
    const CWinApp* app = AfxGetApp();
    return app != nullptr ? ParseWindowOptions(app->m_arguments) : WindowOptions{};
}

} // namespace dravo
