// How an update ended, for a front end that decides by outcome rather than
// by what its status line shows.
#pragma once

#include "update/update_cause.h"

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
    Verify,
    Finish,
    Done,
};

// How checkpoints reach the unit, decided once per update: a small read of
// the flash (answered in order with the unit's flash work, and its data
// proves what it reads), or, for a unit that refuses or ignores such reads,
// an Identity Request (which a unit may answer ahead of queued work).
enum class CheckpointForm : std::uint8_t {
    Undecided,
    Read,
    Identity,
};

// Whether the flash was read back before the finish, and what it showed.
enum class ReadBack : std::uint8_t {
    NotRun,     // the update ended before the read-back
    Off,        // not asked for (--no-verify)
    Equal,      // every byte the plan touched read back equal to the images (0xFF where none goes)
    Unreadable, // the unit serves no reads beyond the stamp: nothing could be read back
};

struct UpdateOutcome {
    UpdateResult result = UpdateResult::Failed;
    Failure failure = Failure::None;                  // why it failed, in update/'s words
    ExchangeStep failedStep = ExchangeStep::Identify; // the message whose rules it broke, where that matters
    int errorText = 0; // the error box's text id, from the front end's resources; 0 when none was shown
    UpdatePhase phase = UpdatePhase::Identify;
    std::uint32_t planStep = 0;                             // 1..9 while the flash plan ran, else 0
    bool flashChanged = false;                              // an erase or a write went out
    bool linkLost = false;                                  // the unit's port went away or the unit stopped answering
    CheckpointForm checkpoints = CheckpointForm::Undecided; // how this update's checkpoints reached the unit
    std::uint32_t checkpointCount = 0;
    std::uint32_t rewrittenChunks = 0; // chunks sent again because a checkpoint did not prove them
    bool verified = false;             // every byte the plan touched was read back equal (ReadBack::Equal)
    ReadBack readBack = ReadBack::NotRun;
    // The boot region was skipped for an equal stamp, but read back different
    // from image 142, so it was erased and written after all.
    bool bootRewrittenAfterReadBack = false;
};

const char* UpdateResultName(UpdateResult result);
const char* UpdatePhaseName(UpdatePhase phase);
const char* CheckpointFormName(CheckpointForm form);
const char* ReadBackName(ReadBack readBack);

} // namespace dravo
