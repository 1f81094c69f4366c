// The control wrappers on Win32: each call is the control's own message.
#include "platform/framework/win32/backend.h"

#include <vector>

HICON CStatic::SetIcon(HICON hIcon)
{
    // Returns the previous icon, as the STM_SETICON reply.
    return reinterpret_cast<HICON>(SendMessage(STM_SETICON, reinterpret_cast<WPARAM>(hIcon), 0));
}

HICON CStatic::GetIcon() const
{
    // The const getters call ::SendMessageA on the window directly because CWnd::SendMessage is
    // not const. Without a window they return null, 0 or CB_ERR.
    HWND hwnd = AfxBackend::Hwnd(*this);
    return hwnd ? reinterpret_cast<HICON>(::SendMessageA(hwnd, STM_GETICON, 0, 0)) : nullptr;
}

BOOL CEdit::SetReadOnly(BOOL bReadOnly)
{
    // A nonzero reply means success, and it is reduced to TRUE or FALSE.
    return SendMessage(EM_SETREADONLY, bReadOnly ? TRUE : FALSE, 0) ? TRUE : FALSE;
}

void CComboBox::ResetContent()
{
    SendMessage(CB_RESETCONTENT, 0, 0);
}

int CComboBox::AddString(LPCSTR lpszString)
{
    // Without a window the result is CB_ERR; a null string adds an empty item.
    if (!AfxBackend::Hwnd(*this))
        return CB_ERR;
    return static_cast<int>(SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(lpszString ? lpszString : "")));
}

int CComboBox::GetCount() const
{
    HWND hwnd = AfxBackend::Hwnd(*this);
    return hwnd ? static_cast<int>(::SendMessageA(hwnd, CB_GETCOUNT, 0, 0)) : 0;
}

int CComboBox::GetLBTextLen(int nIndex) const
{
    HWND hwnd = AfxBackend::Hwnd(*this);
    // A negative index is rejected before any message is sent.
    if (!hwnd || nIndex < 0)
        return CB_ERR;
    return static_cast<int>(::SendMessageA(hwnd, CB_GETLBTEXTLEN, static_cast<WPARAM>(nIndex), 0));
}

int CComboBox::GetLBText(int nIndex, CString& rString) const
{
    rString.Empty();
    const int length = GetLBTextLen(nIndex);
    if (length < 0)
        return CB_ERR;
    // CB_GETLBTEXT writes the whole item and its 0, with no size given: the
    // buffer gets the length just asked plus room for the terminator.
    std::vector<char> buffer(static_cast<std::size_t>(length) + 1, '\0');
    const int copied = static_cast<int>(::SendMessageA(AfxBackend::Hwnd(*this), CB_GETLBTEXT,
                                                       static_cast<WPARAM>(nIndex),
                                                       reinterpret_cast<LPARAM>(buffer.data())));
    // A reply outside 0..length is treated as CB_ERR. That covers the CB_ERR reply itself and an
    // item that grew after its length was read.
    if (copied < 0 || copied > length)
        return CB_ERR;
    rString = CString(std::string_view(buffer.data(), static_cast<std::size_t>(copied)));
    return copied;
}

int CComboBox::SetCurSel(int nSelect)
{
    if (!AfxBackend::Hwnd(*this))
        return CB_ERR;
    // Windows clears the selection for an index out of range, Wine keeps it:
    // ask for the clearing (-1) ourselves so both behave alike.
    if (nSelect < 0 || nSelect >= GetCount()) {
        // The selection is cleared and CB_ERR returned; for example, with 3 items an nSelect of 3
        // ends here.
        SendMessage(CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
        return CB_ERR;
    }
    return static_cast<int>(SendMessage(CB_SETCURSEL, static_cast<WPARAM>(nSelect), 0));
}

int CComboBox::GetCurSel() const
{
    HWND hwnd = AfxBackend::Hwnd(*this);
    return hwnd ? static_cast<int>(::SendMessageA(hwnd, CB_GETCURSEL, 0, 0)) : CB_ERR;
}

void CProgressCtrl::SetRange32(int nLower, int nUpper)
{
    // The lower bound goes in wParam and the upper bound in lParam.
    SendMessage(PBM_SETRANGE32, static_cast<WPARAM>(nLower), static_cast<LPARAM>(nUpper));
}

void CProgressCtrl::GetRange(int& nLower, int& nUpper) const
{
    nLower = 0;
    nUpper = 0;
    HWND hwnd = AfxBackend::Hwnd(*this);
    if (!hwnd)
        return;
    // With wParam TRUE, PBM_GETRANGE fills the PBRANGE. Without a window both outputs stay 0.
    PBRANGE range{};
    ::SendMessageA(hwnd, PBM_GETRANGE, TRUE, reinterpret_cast<LPARAM>(&range));
    nLower = range.iLow;
    nUpper = range.iHigh;
}

int CProgressCtrl::SetPos(int nPos)
{
    // PBM_SETPOS replies with the previous position, which SetPos returns.
    return static_cast<int>(SendMessage(PBM_SETPOS, static_cast<WPARAM>(nPos), 0));
}

int CProgressCtrl::GetPos() const
{
    HWND hwnd = AfxBackend::Hwnd(*this);
    return hwnd ? static_cast<int>(::SendMessageA(hwnd, PBM_GETPOS, 0, 0)) : 0;
}
