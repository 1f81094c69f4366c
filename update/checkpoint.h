// Checkpoints: a message the unit answers only after everything sent before
// it, so that once its answer is in, every earlier answer has arrived or is
// lost for good. A read of a few flash bytes is such a message, and its data
// also proves what was just written; each read asks for another length, so
// the data of an earlier read is never taken for a later one. A unit that
// refuses or ignores such reads gets Identity Requests instead, decided once
// per update.
#pragma once

#include "update/update_context.h"

#include <cstdint>

namespace dravo {

enum class CheckpointResult : std::uint8_t {
    Proven,     // answered in step; the data read is what it must be
    Unproven,   // answered, but an answer came that nobody was owed, or the data differs
    Unanswered, // no answer within the wait
    Aborted,    // the window closed or the port went away
};

// Read checkpoints ask for 1 to this many bytes, in turn.
inline constexpr std::uint32_t CHECKPOINT_LENGTHS = 8;
// A checkpoint's wait, and how often its message goes out again within it
// (a lost checkpoint or a lost answer costs one resend, not the whole wait).
inline constexpr std::uint32_t CHECKPOINT_WAIT_MS = 30000;
inline constexpr std::uint32_t CHECKPOINT_RESEND_MS = 5000;
// When the unit has nothing queued but writes of a few milliseconds each, a
// checkpoint unanswered this long means the unit is gone.
inline constexpr std::uint32_t IDLE_CHECKPOINT_WAIT_MS = 4000;
inline constexpr std::uint32_t IDLE_CHECKPOINT_RESEND_MS = 1000;
// The first read checkpoint of an update decides the form; the unit has no
// work queued then, so a read it does not ignore is answered at once.
inline constexpr std::uint32_t DECISION_WAIT_MS = 5000;
inline constexpr std::uint32_t DECISION_RESEND_MS = 1000;

// Decides the form of this update's checkpoints with a read at `target`,
// unless decided already. 0, or -1 after the error box (or on close).
int DecideCheckpointForm(UpdateContext& context, const CheckpointTarget& target);

// A checkpoint that judges: answered, no answer came that nobody was owed
// since the last judging checkpoint, and (read form) the bytes at `target`
// are what they must be. Clears the out-of-step mark either way.
CheckpointResult Checkpoint(UpdateContext& context, const CheckpointTarget& target,
                            std::uint32_t waitMs = CHECKPOINT_WAIT_MS, std::uint32_t resendMs = CHECKPOINT_RESEND_MS);

// A checkpoint that only settles what is owed (after a wait ran out, or
// before a new message while answers are still owed): Proven when answered.
// The out-of-step mark stays for the next judging checkpoint.
CheckpointResult Settle(UpdateContext& context, std::uint32_t waitMs = CHECKPOINT_WAIT_MS,
                        std::uint32_t resendMs = CHECKPOINT_RESEND_MS);

} // namespace dravo
