/*
 * Turns an update outcome into the sentences a user reads: the unit's probable state, the next
 * step, the record's ending word and the read-back summary. FailureGuidance joins UnitState with
 * NextStep for a failure. NextStep looks first in a table of fixed advice keyed by error text,
 * then falls back to text chosen by whether the flash changed and by the phase. A "%P" marker in
 * the advice is replaced by the port hint for the window or the terminal.
 */
#include "app/session/guidance.h"

#include "res/resource.h"

#include <array>
#include <string_view>

namespace dravo {
namespace {

std::string UnitState(const UpdateOutcome& outcome)
{
    // Checked first: an outcome whose flash is unchanged reads as untouched, whatever its phase.
    if (!outcome.flashChanged)
        return "Nothing on the unit was erased or written yet: its firmware is as it was.";
    // Finish phase with the flash changed means every write happened and only the closing
    // confirmation is missing.
    if (outcome.phase == UpdatePhase::Finish)
        return "Every part of the flash was written, but the unit did not confirm the end of the update.";
    // planStep is shown as it is against a fixed total of 9: planStep 4 gives "(step 4 of 9)".
    return "The unit's flash was erased but not fully written (step " + std::to_string(outcome.planStep) +
           " of 9): it may not start normally until an update completes.";
}

// Failures whose next step does not depend on how far the update got.
struct FixedAdvice {
    int errorText;
    std::string_view next; // "%P" stands for where the ports are chosen
};

// Searched in order and the first row with the error text wins; the two open-port errors share the
// same advice.
constexpr std::array FIXED_ADVICE{
    FixedAdvice{IDS_ILLEGAL_DEVICE, "The device on these ports is not a unit this updater knows. Check the port "
                                    "choice %P and run the update again."},
    FixedAdvice{IDS_SET_UPDATE_MODE, "Put the unit into its version-update mode and run the update again."},
    FixedAdvice{IDS_CANT_OPEN_MIDI_OUT, "Check that the unit is connected and that no other program holds its "
                                        "ports, then run the update again."},
    FixedAdvice{IDS_CANT_OPEN_MIDI_IN, "Check that the unit is connected and that no other program holds its "
                                       "ports, then run the update again."},
    FixedAdvice{IDS_STAND_IN_IMAGES, "Take the package or build made with the maker's images (packages whose names "
                                     "carry no \"standin\") and run the update again with it. "
                                     "--allow-stand-in-images lets the stand-in images through, for another simulator "
                                     "only: on a real unit they leave it unusable."},
    FixedAdvice{IDS_VERIFY_ERROR, "Some of the flash read back different from the images even after it was written "
                                  "again. Keep the unit powered and in its version-update mode and run the update "
                                  "again; if it fails the same way, the unit's flash may be failing."},
    FixedAdvice{IDS_CANT_VERIFY, "The unit does not let its flash be read back, so it cannot be verified; the "
                                 "finish was not sent. Run the update again without --verify (the terminal "
                                 "program's --no-verify skips the read-back): it then rests on the unit's answers "
                                 "and its checkpoints."},
    FixedAdvice{IDS_DEVICE_LOST, "The unit was disconnected, switched off or stopped answering. Check its cable "
                                 "and power, put it back into its version-update mode and check the port choice "
                                 "%P; a new run starts over from the beginning."},
};

std::string_view PortHint(GuidanceFront front)
{
    return front == GuidanceFront::Window ? "(the MIDI IN and MIDI OUT lists; Rescan Device reads them again)"
                                          : "(see --list)";
}

// Only the first "%P" is replaced; each advice text here carries at most one.
std::string WithPortHint(std::string_view text, GuidanceFront front)
{
    std::string out(text);
    if (const std::size_t at = out.find("%P"); at != std::string::npos)
        out.replace(at, 2, PortHint(front));
    return out;
}

std::string NextStep(const UpdateOutcome& outcome, GuidanceFront front)
{
    // A table match returns at once, so its advice does not depend on flashChanged or the phase.
    for (const FixedAdvice& advice : FIXED_ADVICE) {
        if (advice.errorText == outcome.errorText)
            return WithPortHint(advice.next, front);
    }
    std::string next;
    // The fallback opens with what to do now and ends with a space, so the phase sentence can
    // follow directly.
    if (outcome.flashChanged)
        next = "Keep the unit powered and in its version-update mode, and run the update again now: it "
               "starts over from the beginning and rewrites everything. ";
    else
        next = "Run the update again. ";
    // In the Identify phase the unit may never have answered, so the hint is about power, cable
    // and ports; later phases point at the cable, a hub and the port choice.
    if (outcome.phase == UpdatePhase::Identify)
        return next + WithPortHint("If the unit does not answer, check that it is switched on, that the cable "
                                   "works and that the chosen ports are the unit's %P.",
                                   front);
    return next + WithPortHint("If it fails again, check the cable (connect the unit directly, not through a "
                               "hub) and the port choice %P.",
                               front);
}

} // namespace

bool RefusedForStandInImages(const UpdateOutcome& outcome)
{
    return outcome.result == UpdateResult::Failed && outcome.errorText == IDS_STAND_IN_IMAGES;
}

std::string FailureGuidance(const UpdateOutcome& outcome, GuidanceFront front)
{
    // Completed gives no guidance; Aborted gives only the unit state, plus a request to run again
    // when the flash changed; Failed falls through to the state plus the next step.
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
    // The space joins the state sentence and the next step into one paragraph.
    return UnitState(outcome) + " " + NextStep(outcome, front);
}

const char* RecordEnding(const UpdateOutcome& outcome)
{
    // Failed breaks out, so the return after the switch also answers any value not listed.
    switch (outcome.result) {
    case UpdateResult::Completed:
        return "completed";
    case UpdateResult::Aborted:
        return "interrupted";
    case UpdateResult::Failed:
        break;
    }
    return "failed";
}

std::string ReadBackText(const UpdateOutcome& outcome)
{
    if (outcome.result != UpdateResult::Completed)
        return {};
    std::string text;
    switch (outcome.readBack) {
    case ReadBack::Equal:
        text = "The flash was read back before the finish: every byte the update touched is as the images say.";
        // The boot note is added only after the Equal sentence, so it never appears with an
        // unreadable or skipped read-back.
        if (outcome.bootRewrittenAfterReadBack)
            text += " The boot region, whose stamp matched, read back different and was written again.";
        return text;
    case ReadBack::Unreadable:
        return "The unit does not let its flash be read back, so it could not be verified: the update rests on the "
               "unit's answers and its checkpoints, which prove less.";
    case ReadBack::Off:
        return "The flash was not read back (--no-verify): the update rests on the unit's answers and its "
               "checkpoints.";
    // NotRun, like any value not listed, gives empty text even for a completed update.
    case ReadBack::NotRun:
        break;
    }
    return {};
}

} // namespace dravo
