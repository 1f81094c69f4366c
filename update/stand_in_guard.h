// Which firmware images this build carries, and the rule that keeps the
// stand-in images off every unit but the project's simulated one. The
// simulated unit says who it is in its Identity Reply's revision bytes
// (protocol/unit_revision.h); a build with the maker's images never refuses.
#pragma once

#include "protocol/unit_revision.h"

namespace dravo {

struct StandInRule {
    bool standInImages = false; // the build carries the stand-in images
    bool anyUnit = false;       // --allow-stand-in-images: an expert lets them go to any unit
};

// True in a build made without the maker's images.
bool BuildHasStandInImages();

// Called once at start when the command line says --allow-stand-in-images.
void AllowStandInImagesOnAnyUnit();

// This build's images with the program's command line: what an update goes by
// unless a caller gives it a rule of its own.
StandInRule ProgramStandInRule();

// The unit that sent these revision bytes is the project's simulated unit.
bool IsSimulatedUnit(const SoftwareRevision& revision);

// True when the images may be written to the unit that sent `revision`.
bool MayUpdateUnit(const StandInRule& rule, const SoftwareRevision& revision);

} // namespace dravo
