#pragma once

#include "platform/api/winapi.h"

namespace dravo::winmm {

// Copies the text of `error` into text[0..size), always terminated.
MMRESULT CopyErrorText(MMRESULT error, LPSTR text, UINT size);

} // namespace dravo::winmm
