/*
 * Turns each outcome enum into a fixed lower-case word for a record or log, one switch per enum.
 * Every named value has its own word; a value outside the enum falls back to the word of its first
 * member, except in UpdateResultName, which says failed.
 */
#include "update/update_outcome.h"

namespace dravo {

const char* UpdateResultName(UpdateResult result)
{
    switch (result) {
    case UpdateResult::Completed:
        return "completed";
    case UpdateResult::Failed:
        return "failed";
    case UpdateResult::Aborted:
        return "aborted";
    }
    // An unknown result is reported as failed, matching UpdateOutcome's default result.
    return "failed";
}

const char* UpdatePhaseName(UpdatePhase phase)
{
    switch (phase) {
    case UpdatePhase::Identify:
        return "identify";
    case UpdatePhase::ModeCheck:
        return "mode-check";
    case UpdatePhase::ReadBack:
        return "read-back";
    case UpdatePhase::Erase:
        return "erase";
    case UpdatePhase::Write:
        return "write";
    case UpdatePhase::Verify:
        return "verify";
    case UpdatePhase::Finish:
        return "finish";
    case UpdatePhase::Done:
        return "done";
    }
    return "identify";
}

const char* CheckpointFormName(CheckpointForm form)
{
    switch (form) {
    case CheckpointForm::Undecided:
        // Undecided is written as none: no checkpoint form was chosen.
        return "none";
    case CheckpointForm::Read:
        return "read";
    case CheckpointForm::Identity:
        return "identity";
    }
    return "none";
}

const char* ReadBackName(ReadBack readBack)
{
    switch (readBack) {
    case ReadBack::NotRun:
        return "not-run";
    // Off is a read-back not asked for, while not-run is an update that ended before reaching it,
    // so the two words must stay apart.
    case ReadBack::Off:
        return "off";
    case ReadBack::Equal:
        return "equal";
    case ReadBack::Unreadable:
        return "unreadable";
    }
    return "not-run";
}

const char* FailureName(Failure failure)
{
    switch (failure) {
    case Failure::None:
        return "none";
    case Failure::CantSend:
        return "cant-send";
    case Failure::NoAnswer:
        return "no-answer";
    case Failure::NotInUpdateMode:
        return "not-in-update-mode";
    case Failure::Refused:
        return "refused";
    case Failure::WrongUnit:
        return "wrong-unit";
    case Failure::StandInRefused:
        return "stand-in-refused";
    case Failure::OutOfStep:
        return "out-of-step";
    case Failure::ImageMissing:
        return "image-missing";
    case Failure::Disconnected:
        return "disconnected";
    case Failure::VerifyFailed:
        return "verify-failed";
    case Failure::CannotVerify:
        return "cannot-verify";
    }
    return "none";
}

} // namespace dravo
