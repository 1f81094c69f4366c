#include "app/product/build_notes.h"

#include "app/product/product_names.h"
#include "update/stand_in_guard.h"
#include "updater_version.h"

namespace dravo {

std::string VersionLine(std::string_view program)
{
    std::string line(program);
    // UPDATER_VERSION is joined at compile time to the space literal before it, so it must be a
    // string literal.
    line += " " UPDATER_VERSION;
    if (BuildHasStandInImages())
        line += " (stand-in firmware images: updates the simulated unit only)";
    return line + "\n";
}

std::string WithImagesNote(std::string_view text)
{
    std::string noted(text);
    if (BuildHasStandInImages())
        noted += STAND_IN_TITLE_SUFFIX;
    return noted;
}

std::string WindowTitle(int instance)
{
    return WithImagesNote(InstanceTitle(instance));
}

} // namespace dravo
