// What one update runs with: the link to the unit and the view, the time seam,
// the program's resources, the worker's own send buffer and the outcome so far.
#pragma once

#include "protocol/messages.h"
#include "timing/time_source.h"
#include "update/update_view.h"
#include "update/resource_lookup.h"
#include "update/stand_in_guard.h"
#include "update/update_outcome.h"

#include <cstdint>
#include <functional>
#include <string>

namespace dravo {

// What the caller of an update asks for beyond the plan.
struct UpdateOptions {
    // Read back, before the finish, every byte the plan touched (each image
    // and each erased range no image fills), write again what differs and
    // fail when it still differs. On by default.
    bool verify = true;
    // The user asked for the read-back: a unit whose flash cannot be read
    // fails the update instead of completing without it.
    bool verifyRequired = false;
};

// Where a read checkpoint reads: bytes that end at `end` or before, within
// the `available` bytes before it, and what they must be.
struct CheckpointTarget {
    std::uint32_t end = 0;
    std::uint32_t available = 0;
    const std::uint8_t* expectedEnd = nullptr; // the image bytes that end there, or null: not judged
    bool erased = false;                       // the bytes must read 0xFF
    // The bytes before `end` the last chunk wrote (0: all `available`). The
    // read ends at the last of them that is not 0xFF: erased flash reads
    // 0xFF, so only such a byte shows the chunk landed.
    std::uint32_t lastChunk = 0;
};

// Where images and texts come from, and which units the images may go to;
// tests swap in a missing or short image, or a rule of their own.
struct ResourceAccess {
    FirmwareImage (*findImage)(int id) = FindFirmwareImage;
    std::string (*loadText)(unsigned id) = LoadWindowText;
    StandInRule standIn = ProgramStandInRule();
    // Which of the window's texts says what update/ says in its own words.
    int (*errorText)(Failure failure, ExchangeStep step) = ErrorTextId;
    unsigned (*textId)(UpdateText text) = UpdateTextId;
};

struct UpdateContext {
    IUnitLink& link;   // the unit: send, the input queue, the update state
    IUpdateView& view; // what the front end shows
    ITimeSource& time;
    ResourceAccess resources;
    // The worker's own buffer; the reply handler assembles its answers elsewhere.
    SendBuffer& send;
    UpdateOptions options{};
    UpdateOutcome outcome{};
    std::uint32_t checkpointReads = 0; // read checkpoints sent; each asks for another length
    std::uint32_t flashReads = 0;      // read-back reads sent; each asks for another length than the last few
    // The longest read-back read, halved each time the unit refuses one, as a
    // unit that serves only shorter reads does.
    std::uint32_t readLimit = CHUNK_SIZE;
    bool readBackDelivered = false; // a read-back read delivered its bytes
    CheckpointTarget lastTarget{};  // where a checkpoint that judges nothing reads
    std::uint64_t checkpointMs = 0; // the shortest time a checkpoint took to be answered
    // The unit sent an answer nobody was owed: a later copy may stand in for
    // the answer of a chunk it lost, so every chunk is proven on its own.
    bool everyChunk = false;
    // A write's wait ran out since the stretch's last checkpoint: its answer
    // went missing, and a copy of another may have stood in for one that did.
    bool answerMissing = false;
};

// Sends the first `length` bytes of the send buffer; 0 or -1 as SendSysEx.
int SendBuilt(UpdateContext& context, std::uint32_t length);
// The outcome says why, then the error box with the front end's text for it,
// then the window back to idle. `step`: the message whose rules the update
// broke, for failures whose text depends on it.
void FailUpdate(UpdateContext& context, Failure failure, ExchangeStep step = ExchangeStep::Identify);
// The window is closing (the worker ends without a word), or the unit's port
// went away (the update fails with its own box, shown once).
bool Closing(UpdateContext& context);
// Pauses `milliseconds`, or until `until` holds (looked at on every answer);
// returns at once when the window closes, false then.
bool PauseUnlessClosing(UpdateContext& context, std::uint32_t milliseconds, const std::function<bool()>& until = {});
// Status line with the front end's text for `text`.
void ShowStatusText(UpdateContext& context, UpdateText text);
// The front end's text for `text`.
std::string LoadUpdateText(const UpdateContext& context, UpdateText text);
// Step counter "step/total".
void ShowStepCount(UpdateContext& context, std::uint32_t step, std::uint32_t total);

} // namespace dravo
