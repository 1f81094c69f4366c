/*
 * Builds the paragraph shown after an update that did not complete. It says first what state the
 * unit's flash is left in, then, for a failure, the next step that matches the error. A completed
 * update gives nothing. An abort gives only the state, plus a reminder to run again when the flash
 * was changed.
 */
#include "app/cli/guidance.h"

#include "res/resource.h"

namespace dravo::cli {
namespace {

std::string UnitState(const UpdateOutcome& outcome)
{
    if (!outcome.flashChanged)
        return "Nothing on the unit was erased or written yet: its firmware is as it was.";
    if (outcome.phase == UpdatePhase::Finish)
        return "Every part of the flash was written, but the unit did not confirm the end of the update.";
    // planStep is shown against a fixed total of 9, for example "step 4 of 9".
    return "The unit's flash was erased but not fully written (step " + std::to_string(outcome.planStep) +
           " of 9): it may not start normally until an update completes.";
}

std::string NextStep(const UpdateOutcome& outcome)
{
    // The specific errors are tested first and return without the advice that depends on the
    // flash. Any other error gets rerun advice, and the Identify phase adds the checks for a unit
    // that does not answer.
    if (outcome.errorText == IDS_ILLEGAL_DEVICE)
        return "The device on these ports is not a unit this updater knows. Check the port choice "
               "(see --list) and run the update again.";
    if (outcome.errorText == IDS_STAND_IN_IMAGES)
        return "Take the package or build made with the maker's images (packages whose names carry no "
               "\"standin\") and run the update again with it. --allow-stand-in-images lets the stand-in "
               "images through, for another simulator only: on a real unit they leave it unusable.";
    if (outcome.errorText == IDS_SET_UPDATE_MODE)
        return "Put the unit into its version-update mode and run the update again.";
    if (outcome.errorText == IDS_CANT_OPEN_MIDI_OUT || outcome.errorText == IDS_CANT_OPEN_MIDI_IN)
        return "Check that the unit is connected and that no other program holds its ports, then run "
               "the update again.";
    std::string next;
    if (outcome.flashChanged)
        next = "Keep the unit powered and in its version-update mode, and run the update again now: it "
               "starts over from the beginning and rewrites everything. ";
    else
        next = "Run the update again. ";
    if (outcome.phase == UpdatePhase::Identify)
        return next + "If the unit does not answer, check that it is switched on, that the cable works "
                      "and that the chosen ports are the unit's (see --list).";
    return next + "If it fails again, check the cable (connect the unit directly, not through a hub) and "
                  "the port choice (see --list).";
}

} // namespace

bool RefusedForStandInImages(const UpdateOutcome& outcome)
{
    return outcome.result == UpdateResult::Failed && outcome.errorText == IDS_STAND_IN_IMAGES;
}

std::string FailureGuidance(const UpdateOutcome& outcome)
{
    switch (outcome.result) {
    case UpdateResult::Completed:
        return {};
    case UpdateResult::Aborted:
        return UnitState(outcome) + (outcome.flashChanged
                                         ? " Keep the unit powered and in its version-update mode, and run "
                                           "the update again."
                                         : "");
    case UpdateResult::Failed:
        break;
    }
    // Reached only for Failed, since the other two results return inside the switch.
    return UnitState(outcome) + " " + NextStep(outcome);
}

} // namespace dravo::cli
