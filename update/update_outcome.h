// How an update ended, for a front end that decides by outcome rather than
// by what its status line shows.
#pragma once

#include <cstdint>

namespace dravo {

enum class UpdateResult : std::uint8_t {
    Completed,
    Failed,  // an error box was shown
    Aborted, // the window closed during the update
};

// Where the update was when it ended.
enum class UpdatePhase : std::uint8_t {
    Identify,
    ModeCheck,
    ReadBack,
    Erase,
    Write,
    Finish,
    Done,
};

struct UpdateOutcome {
    UpdateResult result = UpdateResult::Failed;
    int errorText = 0;               // the error box's text id; 0 when none was shown
    UpdatePhase phase = UpdatePhase::Identify;
    std::uint32_t planStep = 0;      // 1..9 while the flash plan ran, else 0
    bool flashChanged = false;       // an erase or a write went out
    bool linkLost = false;           // the unit's port went away or the unit stopped answering
};

const char* UpdateResultName(UpdateResult result);
const char* UpdatePhaseName(UpdatePhase phase);

} // namespace dravo
