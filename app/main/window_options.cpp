#include "app/main/window_options.h"

#include "cmdline/option_table.h"
#include "platform/framework/afx.h"

#include <string_view>
#include <vector>

namespace dravo {
namespace {

using cmdline::Option;
using cmdline::Repeat;
using cmdline::SetTrue;

// Given twice is given: the window has nobody to tell about a repeat.
constexpr Option<WindowOptions> WINDOW_OPTIONS[] = {
    {.name = "--version", .repeat = Repeat::Allowed, .set = SetTrue<&WindowOptions::version>},
    {.name = "--allow-stand-in-images", .repeat = Repeat::Allowed, .set = SetTrue<&WindowOptions::allowStandInImages>},
    {.name = "--paced", .repeat = Repeat::Allowed, .set = SetTrue<&WindowOptions::paced>},
};

} // namespace

WindowOptions ParseWindowOptions(std::span<const std::string> args)
{
    const std::vector<std::string_view> words(args.begin(), args.end());
    WindowOptions options;
    // No row takes a value, so nothing is refused.
    (void)cmdline::ReadOptions(std::span<const Option<WindowOptions>>(WINDOW_OPTIONS), words, options,
                               cmdline::RepeatCheck::AfterValue, cmdline::Unknown::LeftAlone);
    return options;
}

WindowOptions CurrentWindowOptions()
{
    const CWinApp* app = AfxGetApp();
    return app != nullptr ? ParseWindowOptions(app->m_arguments) : WindowOptions{};
}

} // namespace dravo
