// Templates 100 and 103 as the program's windows need them: every control
// with its id, class, text, frame in dialog units and the style bits that
// matter. Shared by the parser tests and the rendered-dialog tests.
#pragma once

#include "platform/framework/afx_win_types.h"

#include <array>

namespace afxtest {

struct ExpectedControl {
    int id;
    const char* className;
    const char* text; // null: a resource ordinal (the icon), not a text
    int x, y, cx, cy;
    DWORD typeMask;  // the bits that hold the control's type ...
    DWORD type;      // ... and their value
    DWORD required;  // bits that must be set
    DWORD forbidden; // bits that must be clear
};

inline constexpr int kIdStatic = -1;

inline constexpr std::array<ExpectedControl, 11> kMainDialogControls{{
    {IDOK, "Button", "Execute", 119, 138, 50, 16, BS_TYPEMASK, BS_DEFPUSHBUTTON, WS_TABSTOP, WS_DISABLED},
    {IDCANCEL, "Button", "Exit", 182, 138, 50, 16, BS_TYPEMASK, BS_PUSHBUTTON, WS_TABSTOP, WS_DISABLED},
    {kIdStatic, "Static", "MIDI IN", 7, 7, 225, 8, SS_TYPEMASK, SS_LEFT, WS_GROUP, 0},
    {kIdStatic, "Static", "MIDI OUT", 7, 37, 225, 8, SS_TYPEMASK, SS_LEFT, WS_GROUP, 0},
    {1000, "ComboBox", "", 7, 15, 225, 115, 0x3, CBS_DROPDOWNLIST, WS_VSCROLL | WS_TABSTOP, CBS_SORT},
    {1001, "ComboBox", "", 7, 45, 225, 115, 0x3, CBS_DROPDOWNLIST, WS_VSCROLL | WS_TABSTOP, CBS_SORT},
    {1002, "msctls_progress32", "", 7, 107, 225, 14, 0, 0, WS_BORDER, 0},
    {1003, "Edit", "", 12, 91, 220, 12, 0, 0, ES_READONLY | ES_AUTOHSCROLL | WS_TABSTOP, WS_BORDER},
    {1004, "Button", "Rescan Device", 145, 65, 87, 16, BS_TYPEMASK, BS_DEFPUSHBUTTON, WS_TABSTOP, 0},
    {1005, "Static", "", 7, 134, 20, 20, SS_TYPEMASK, SS_BITMAP, 0, 0},
    {1006, "Edit", "", 12, 78, 29, 12, 0, 0, ES_READONLY | ES_AUTOHSCROLL | WS_TABSTOP, WS_BORDER},
}};

inline constexpr std::array<ExpectedControl, 4> kAboutDialogControls{{
    {kIdStatic, "Static", nullptr, 11, 17, 20, 20, SS_TYPEMASK, SS_ICON, 0, 0},
    {kIdStatic, "Static", "", 40, 45, 188, 8, SS_TYPEMASK, SS_LEFT, WS_GROUP, 0}, // the maker's notice
    {IDOK, "Button", "OK", 178, 6, 50, 16, BS_TYPEMASK, BS_DEFPUSHBUTTON, WS_TABSTOP | WS_GROUP, 0},
    {1003, "Edit", "", 39, 19, 134, 14, 0, 0, ES_READONLY | WS_TABSTOP, WS_BORDER},
}};

inline constexpr UINT kMainDialogId = 103;
inline constexpr UINT kAboutDialogId = 100;
inline constexpr UINT kIconId = 128;

} // namespace afxtest
