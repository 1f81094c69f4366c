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
    case ReadBack::Off:
        return "off";
    case ReadBack::Equal:
        return "equal";
    case ReadBack::Unreadable:
        return "unreadable";
    }
    return "not-run";
}

} // namespace dravo
