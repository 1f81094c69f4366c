// Wrappers of the controls a dialog template creates. They hold no state of
// their own; bind them with DDX_Control in DoDataExchange.
#pragma once

#include "platform/framework/afx_wnd.h"

class CButton : public CWnd {};

class CStatic : public CWnd {
public:
    // For an icon static (SS_ICON); returns the icon shown before.
    HICON SetIcon(HICON hIcon);
    HICON GetIcon() const;
};

// A one-line edit field. Read-only ones keep their text selectable and copyable.
class CEdit : public CWnd {
public:
    BOOL SetReadOnly(BOOL bReadOnly = TRUE);
};

// Item texts are byte strings in the ANSI code page and come back from
// GetLBText exactly as they were added, whatever their encoding.
class CComboBox : public CWnd {
public:
    void ResetContent();
    // Adds at the end; returns the item's index, or CB_ERR.
    int AddString(LPCSTR lpszString);
    int GetCount() const;
    // Length of the item's text in bytes, or CB_ERR.
    int GetLBTextLen(int nIndex) const;
    // The item's text; returns its length, or CB_ERR (and an empty text).
    int GetLBText(int nIndex, CString& rString) const;
    // Selects the item; -1 or an index out of range clears the selection
    // and returns CB_ERR.
    int SetCurSel(int nSelect);
    // The selected index, or CB_ERR when nothing is selected.
    int GetCurSel() const;
};

// A progress bar with a 32-bit range (the default range is 0..100).
class CProgressCtrl : public CWnd {
public:
    void SetRange32(int nLower, int nUpper);
    void GetRange(int& nLower, int& nUpper) const;
    // Positions outside the range are clamped to it; returns the previous position.
    int SetPos(int nPos);
    int GetPos() const;
};
