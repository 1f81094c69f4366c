// Pictures of a window as it is on the screen, for the README: written only
// when UPDATER_SCREENSHOT_DIR names a folder.
#pragma once

#include <windows.h>

namespace wintest {

// Saves what the screen shows of `window` as <UPDATER_SCREENSHOT_DIR>\<name>.bmp.
// False when no folder is named or the picture cannot be taken or written.
bool SaveScreenshot(HWND window, const char* name);

} // namespace wintest
