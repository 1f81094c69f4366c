// CWnd: a window or a control of a dialog. Every method may be called from
// any thread: off the GUI thread the call is carried out on the GUI thread
// and has taken effect when it returns. A CWnd with no window attached
// (before its dialog runs, after it ends) does nothing and returns 0/FALSE.
#pragma once

#include "platform/framework/afx_msgmap.h"
#include "platform/framework/afx_string.h"
#include "platform/framework/afx_win_types.h"

#include <memory>

class CDataExchange;
class CMenu;
class CWndImpl;    // defined by the backend
struct AfxBackend; // the backend's access to the classes' internals

class CRect : public RECT {
public:
    CRect()
        : RECT{0, 0, 0, 0}
    {
    }
    CRect(int l, int t, int r, int b)
        : RECT{l, t, r, b}
    {
    }
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    operator LPRECT() { return this; }
    operator LPCRECT() const { return this; }
    friend bool operator==(const CRect& a, const CRect& b)
    {
        return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
    }
};

class CWnd : public CCmdTarget {
public:
    CWnd();
    ~CWnd() override;

    void SetWindowText(LPCSTR lpszString);
    // Copies at most nMaxCount - 1 bytes and a terminating 0; returns the bytes copied.
    int GetWindowText(LPSTR lpszStringBuf, int nMaxCount) const;
    void GetWindowText(CString& rString) const;
    int GetWindowTextLength() const;

    // Returns nonzero when the window was disabled before the call.
    BOOL EnableWindow(BOOL bEnable = TRUE);
    BOOL IsWindowEnabled() const;
    BOOL IsIconic() const;
    int GetDlgCtrlID() const;
    // The control with that id in this dialog: the wrapper bound to it, or
    // one the dialog owns until it is destroyed. Null when there is none.
    CWnd* GetDlgItem(int nID) const;
    void GetClientRect(LPRECT lpRect) const;

    // Returns the icon set before.
    HICON SetIcon(HICON hIcon, BOOL bBigIcon);
    HICON GetIcon(BOOL bBigIcon) const;

    // The window's own copy of its system menu; with bRevert TRUE, drops
    // what was appended and returns null.
    CMenu* GetSystemMenu(BOOL bRevert);

    // A message box owned by this window; it stays modal over the window
    // and returns the button pressed (0 when the window is gone).
    int MessageBox(LPCSTR lpszText, LPCSTR lpszCaption = nullptr, UINT nType = MB_OK);

    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
    BOOL UpdateData(BOOL bSaveAndValidate = TRUE);

    // Binds this wrapper to the dialog's control with that id.
    BOOL SubclassDlgItem(UINT nID, CWnd* pParent);

protected:
    virtual void DoDataExchange(CDataExchange* pDX);

    // Every message goes through here: the message map first, then the default.
    virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
    virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
    virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
    // The default handling of the message being handled now.
    LRESULT Default();

    afx_msg void OnSysCommand(UINT nID, LPARAM lParam);
    afx_msg void OnPaint();
    afx_msg HCURSOR OnQueryDragIcon();
    afx_msg void OnDestroy();

    DECLARE_MESSAGE_MAP()

private:
    friend struct AfxBackend;
    std::unique_ptr<CWndImpl> m_pImpl;
    const AFX_MSG* m_pCurrentMsg = nullptr;
};
