// The dialog framework: MFC-shaped classes for the application, its dialogs
// and their controls. The API is the same for every backend (Qt 6 Widgets on
// Linux, raw Win32 on Windows); nothing here names a backend's types.
#pragma once

#include "platform/framework/afx_app.h"
#include "platform/framework/afx_controls.h"
#include "platform/framework/afx_dialog.h"
#include "platform/framework/afx_menu.h"
#include "platform/framework/afx_msgmap.h"
#include "platform/framework/afx_paint.h"
#include "platform/framework/afx_string.h"
#include "platform/framework/afx_thread.h"
#include "platform/framework/afx_win_types.h"
#include "platform/framework/afx_wnd.h"

#include <cassert>

#ifndef ASSERT
#define ASSERT(f) assert(f)
#endif
