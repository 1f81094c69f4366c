#include "app/main/window_options.h"

#include "platform/framework/afx.h"

#include <algorithm>

namespace dravo {

WindowOptions ReadWindowOptions(std::span<const std::string> arguments)
{
    WindowOptions options;
    options.paced = std::ranges::find(arguments, std::string("--paced")) != arguments.end();
    return options;
}

WindowOptions CurrentWindowOptions()
{
    const CWinApp* app = AfxGetApp();
    return app != nullptr ? ReadWindowOptions(app->m_arguments) : WindowOptions{};
}

} // namespace dravo
