// Reading back, before the finish, every byte the plan touched: each image
// where it belongs and each erased range no image fills, which must read
// 0xFF (a chunk stored at a wrong address shows there, or over a neighbour).
// A chunk that differs is written again (a bit that failed to program stays
// 1, and a second program clears it) and read again; what a write cannot
// mend (bits that must come back to 1) has its region erased and written
// again, and what still differs fails the update. A verification is never
// claimed without the bytes.
#pragma once

#include "update/update_context.h"

namespace dravo {

// 0 when every touched byte reads back as it must, or when the unit serves no
// reads and the caller did not require them (the outcome says which); -1
// after the error box (or on close). `bootWritten`: the boot region's steps
// ran; when they were skipped for an equal stamp, the boot region is read
// back too, and erased and written if it differs.
int VerifyFlash(UpdateContext& context, bool bootWritten);

} // namespace dravo
