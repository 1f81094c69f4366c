// For the backends: the icon AfxMessageBox shows when the caller names none.
#pragma once

#include "platform/framework/afx_win_types.h"

namespace afx {

// nType with the icon its buttons imply added, unless it names one already.
UINT WithDefaultIcon(UINT nType);

} // namespace afx
