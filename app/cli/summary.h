// How each unit of an `--all` run ended: the table printed at the end, and the
// same as one JSON document for scripts.
#pragma once

#include "record/json_writer.h"
#include "update/update_outcome.h"

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace dravo::cli {

struct UnitResult {
    int instance = 0;
    std::string input; // port names as listed
    std::string output;
    std::string outcome; // "completed", "failed" or "interrupted"
    std::string error;   // the text of the unit's last error box; empty when none
    double seconds = 0;
};

// Columns: unit, ports, outcome, seconds, error text. Port names and texts are
// made printable; the error column comes last so a long text does not push
// the others apart.
std::string SummaryTable(std::span<const UnitResult> units);

// {"units":[{"unit":1,"in":"...","out":"...","outcome":"...","error":"...","seconds":1.25},...],
//  "held":[3]} on one line, with a newline after it.
std::string SummaryJson(std::span<const UnitResult> units, std::span<const int> held);
// The "held" member both documents of --all end with: the numbers held by a
// running copy of the window.
void WriteHeld(record::CJsonWriter& json, std::span<const int> held);

// The outcome column: what the update's outcome says; "interrupted" when the
// run closed the session before the unit completed; "failed" when no update
// ran to an outcome (its ports could not be opened).
std::string OutcomeName(const std::optional<UpdateOutcome>& outcome, bool closed);

// True only when there is a unit and every unit completed.
bool AllCompleted(std::span<const UnitResult> units);

} // namespace dravo::cli
