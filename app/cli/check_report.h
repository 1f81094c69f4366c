// What --check prints: the unit check's findings as lines for a person, or as
// one JSON object for a script.
#pragma once

#include "record/json_writer.h"
#include "update/unit_check.h"

#include <string>

namespace dravo::cli {

// Why no update would start, as one sentence; empty when one would.
std::string CheckVerdict(const UnitCheck& check, const std::string& errorText);

// A few "name: value" lines and the verdict, each ending in a newline.
std::string CheckText(const UnitCheck& check, const std::string& errorText);

// {"answered":true,"model":100,"knownModel":true,"simulatedUnit":true,"updateMode":true,
//  "stamp":"312e3030","bootSkipped":false,"chunks":942,"mayUpdate":true,"wouldStart":true,"error":""}
// without a newline; "updateMode" and "stamp" are null when not learned.
std::string CheckJson(const UnitCheck& check, const std::string& errorText);
// The same object, as the next value of `json`.
void WriteCheckJson(record::CJsonWriter& json, const UnitCheck& check, const std::string& errorText);

// The exit status of --check: 0 when an update would start, 2 when only the
// stand-in rule keeps it from starting, 1 otherwise.
int CheckExitStatus(const UnitCheck& check);

} // namespace dravo::cli
