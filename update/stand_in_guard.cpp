/*
 * Keeps the command line's permission in one process-wide atomic flag; ProgramStandInRule pairs it
 * with the build setting, and MayUpdateUnit judges a unit's revision bytes by that pair.
 */
#include "update/stand_in_guard.h"

#include "updater_images.h"

#include <atomic>

namespace dravo {
namespace {

std::atomic<bool> g_anyUnit{false};

} // namespace

bool BuildHasStandInImages()
{
    return UPDATER_STAND_IN_IMAGES != 0;
}

void AllowStandInImagesOnAnyUnit()
{
    g_anyUnit.store(true);
}

StandInRule ProgramStandInRule()
{
    return StandInRule{BuildHasStandInImages(), g_anyUnit.load()};
}

bool IsSimulatedUnit(const SoftwareRevision& revision)
{
    return revision == SIMULATED_UNIT_REVISION;
}

bool MayUpdateUnit(const StandInRule& rule, const SoftwareRevision& revision)
{
    return !rule.standInImages || rule.anyUnit || IsSimulatedUnit(revision);
}

} // namespace dravo
