// The words after a failed update, the same in the window's box and on the
// terminal: the error text first and unchanged, then the guidance, then where
// the record of the update is.
#pragma once

#include "app/session/guidance.h"

#include <string>
#include <string_view>

namespace dravo {

// The outcome of an update that ended before anything went to the unit, when
// a port could not be opened with this error text.
UpdateOutcome PortFailureOutcome(int errorText);

// `errorText` as its own first line; the guidance and the record's note
// follow, each after an empty line, when there are any (no empty line first
// when there is no error text).
std::string FailureBoxText(std::string_view errorText, std::string_view guidance, std::string_view recordPath);

} // namespace dravo
