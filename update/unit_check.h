// What an update would do to the unit on the ports, found out by asking it and
// changing nothing: the Identity Request, the mode query and the read of the
// boot stamp, through the same exchanges the update runs. No erase, no write,
// no finish, no error box.
#pragma once

#include "protocol/unit_revision.h"
#include "update/update_context.h"

#include <array>
#include <cstdint>

namespace dravo {

struct UnitCheck {
    bool answered = false;   // an Identity Reply came
    std::uint8_t model = 0;  // its family code
    bool knownModel = false; // a family this updater updates
    SoftwareRevision revision{};
    bool simulatedUnit = false; // the revision bytes carry the simulated unit's mark
    bool modeKnown = false;     // the mode query was answered
    bool inUpdateMode = false;
    bool stampRead = false; // the read delivered the unit's four stamp bytes
    std::array<std::uint8_t, 4> stamp{};
    bool bootSkipped = false; // the stamp equals the images': steps 4 and 5 would be skipped
    std::uint32_t chunks = 0; // write messages the update would send, none sent again
    bool mayUpdate = false;   // the stand-in rule lets this build's images go to it
    bool wouldStart = false;  // Execute would go on to erase and write
    int errorText = 0;        // the text of what ended the check early (a time-out ...); 0: none
    bool aborted = false;     // closed before the end
};

// Runs on the worker's thread like an update, and returns the window to idle
// at its end; the window shows no error box.
UnitCheck RunUnitCheck(IUpdateWindow& window, ITimeSource& time, const ResourceAccess& resources = {});

// Write messages of the update's plan with these images, with or without the boot region.
std::uint32_t PlannedWriteChunks(const ResourceAccess& resources, bool rewriteBoot);

} // namespace dravo
