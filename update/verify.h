// Reading back what the plan wrote, before the finish: every written region
// in chunks, compared with its image. A chunk that differs is written again
// (a bit that failed to program stays 1, and a second program clears it) and
// read again; what still differs fails the update, and so does a unit whose
// flash cannot be read: a verification is never claimed without the bytes.
#pragma once

#include "update/update_context.h"

namespace dravo {

// 0 when every written region reads back equal to its image; -1 after the
// error box (or on close). `bootWritten`: the boot region's steps ran.
int VerifyFlash(UpdateContext& context, bool bootWritten);

} // namespace dravo
