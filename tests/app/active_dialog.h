// The dialog whose modal loop runs now, such as the About box the main window
// opens on its own. Qt backend only.
#pragma once

#include "platform/framework/afx.h"

namespace dravo::test {

CDialog* ActiveModalDialog();

} // namespace dravo::test
