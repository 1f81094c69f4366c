// Message boxes. GUI thread only; callers on other threads go through RunOnGui,
// which keeps them waiting until the box is closed.
#pragma once

#include "platform/framework/afx_win_types.h"

#include <QWidget>

class CWnd;

namespace afx::qt {

inline constexpr char kPropBoxOwner[] = "afxBoxOwner"; // the CWnd the box belongs to
inline constexpr char kPropBoxType[] = "afxBoxType";   // the MB_* flags it was made with
inline constexpr char kPropBoxText[] = "afxBoxText";   // the text's bytes
inline constexpr char kPropBoxCaption[] = "afxBoxCaption";

// Shows a modal box over `owner` (none: blocks the whole application) and
// returns the IDOK/IDCANCEL/IDYES/... of the button pressed.
int ShowMessageBox(QWidget* owner, const CWnd* ownerWnd, const char* text, const char* caption, UINT type);

} // namespace afx::qt
