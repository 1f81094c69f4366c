// One instance number held through its named mutex, the way each copy of the
// window holds its own: the mutex is named like the title of that copy.
#pragma once

#include "platform/api/winapi.h"

namespace dravo {

// The mutex of instance `instance`, now held by this process; null when some
// copy holds it already or it cannot be had (either way not ours to use).
HANDLE ClaimInstance(int instance);

// Gives the number back; null does nothing.
void ReleaseInstance(HANDLE claim);

} // namespace dravo
