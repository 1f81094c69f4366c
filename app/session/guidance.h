// What to tell a user after a failed update: the state the unit is probably
// in, and what to do next. One source for the window and the terminal.
#pragma once

#include "update/update_outcome.h"

#include <string>

namespace dravo {

// Where the user picks the ports, which the advice points to.
enum class GuidanceFront { Terminal, Window };

// One short paragraph, or empty when the update completed.
std::string FailureGuidance(const UpdateOutcome& outcome, GuidanceFront front = GuidanceFront::Terminal);

// "completed", "failed" or "interrupted": the record's word for how an update ended.
const char* RecordEnding(const UpdateOutcome& outcome);

// After a completed update: what the read-back before the finish showed, in
// a sentence or two; empty when the update did not complete.
std::string ReadBackText(const UpdateOutcome& outcome);

// The update stopped after the Identity Reply because this build's stand-in
// images may not go to that unit.
bool RefusedForStandInImages(const UpdateOutcome& outcome);

} // namespace dravo
