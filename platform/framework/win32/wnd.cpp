// CWnd on Win32. The window calls themselves are safe from any thread (the
// system carries cross-thread requests out on the window's thread); only our
// own state is touched on the window's thread through RunOnWindowThread.
#include "platform/framework/win32/backend.h"

#include <algorithm>
#include <vector>

namespace {

// Null when the wrapper is not a CDialog.
CDialog* DialogOf(CWnd* wnd)
{
    return dynamic_cast<CDialog*>(wnd);
}

} // namespace

CWnd::CWnd()
    : m_pImpl(std::make_unique<CWndImpl>())
{
}

// Only a wrapper that replaced the window procedure has previousProc set. Bound controls and
// temporaries leave it null, so their windows are not touched here.
CWnd::~CWnd()
{
    // A dialog that dies with its window still up must not leave our procedure behind.
    if (m_pImpl->hwnd && m_pImpl->previousProc) {
        SetWindowLongPtrA(m_pImpl->hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pImpl->previousProc));
        SetWindowLongPtrA(m_pImpl->hwnd, GWLP_USERDATA, 0);
    }
}

void CWnd::SetWindowText(LPCSTR lpszString)
{
    if (m_pImpl->hwnd)
        ::SetWindowTextA(m_pImpl->hwnd, lpszString ? lpszString : "");
}

// The buffer holds an empty string even when there is no window, as long as a positive size was
// given.
int CWnd::GetWindowText(LPSTR lpszStringBuf, int nMaxCount) const
{
    if (!lpszStringBuf || nMaxCount <= 0)
        return 0;
    lpszStringBuf[0] = '\0';
    if (!m_pImpl->hwnd)
        return 0;
    return ::GetWindowTextA(m_pImpl->hwnd, lpszStringBuf, nMaxCount);
}

// Retries when the text may have grown between the calls. Example: length 5 gives a 7-byte buffer;
// 5 copied is below 6, so it is accepted. If the text grew and 6 were copied, the result is
// treated as cut off and read again. After four such tries the string is left empty.
void CWnd::GetWindowText(CString& rString) const
{
    rString.Empty();
    if (!m_pImpl->hwnd)
        return;
    // The length may grow between the two calls; retry with room to spare.
    for (int attempt = 0; attempt < 4; ++attempt) {
        const int length = ::GetWindowTextLengthA(m_pImpl->hwnd);
        if (length <= 0)
            return;
        std::vector<char> buffer(static_cast<std::size_t>(length) + 2);
        const int copied = ::GetWindowTextA(m_pImpl->hwnd, buffer.data(), static_cast<int>(buffer.size()));
        if (copied < static_cast<int>(buffer.size()) - 1) {
            // std::max keeps a negative copy count from reaching the size_t conversion.
            rString = CString(std::string_view(buffer.data(), static_cast<std::size_t>(std::max(copied, 0))));
            return;
        }
    }
}

int CWnd::GetWindowTextLength() const
{
    return m_pImpl->hwnd ? ::GetWindowTextLengthA(m_pImpl->hwnd) : 0;
}

BOOL CWnd::EnableWindow(BOOL bEnable)
{
    return m_pImpl->hwnd ? ::EnableWindow(m_pImpl->hwnd, bEnable) : FALSE;
}

BOOL CWnd::IsWindowEnabled() const
{
    return m_pImpl->hwnd ? ::IsWindowEnabled(m_pImpl->hwnd) : FALSE;
}

BOOL CWnd::IsIconic() const
{
    return m_pImpl->hwnd ? ::IsIconic(m_pImpl->hwnd) : FALSE;
}

int CWnd::GetDlgCtrlID() const
{
    return m_pImpl->hwnd ? ::GetDlgCtrlID(m_pImpl->hwnd) : 0;
}

// Runs on the dialog's thread. It returns the bound wrapper for the control if there is one, else
// an existing temporary, else a new temporary. Non-dialog wrappers and unknown ids give null.
CWnd* CWnd::GetDlgItem(int nID) const
{
    CWnd* found = nullptr;
    HWND self = m_pImpl->hwnd;
    if (!self)
        return nullptr;
    afx::win32::RunOnWindowThread(self, [&] {
        HWND control = ::GetDlgItem(self, nID);
        CDialog* dialog = DialogOf(const_cast<CWnd*>(this));
        if (!control || !dialog)
            return;
        CDialogImpl& impl = AfxBackend::DialogImpl(*dialog);
        for (CWnd* wnd : impl.bound) {
            if (AfxBackend::Hwnd(*wnd) == control) {
                found = wnd;
                return;
            }
        }
        for (const auto& wnd : impl.temporaries) {
            if (AfxBackend::Hwnd(*wnd) == control) {
                found = wnd.get();
                return;
            }
        }
        // The dialog's temporaries list owns this wrapper; the returned pointer stays valid until
        // Detach clears the list.
        auto temporary = std::make_unique<CWnd>();
        AfxBackend::WndImpl(*temporary).hwnd = control;
        found = temporary.get();
        impl.temporaries.push_back(std::move(temporary));
    });
    return found;
}

// The rectangle is zeroed first, so the caller gets an empty one when there is no window.
void CWnd::GetClientRect(LPRECT lpRect) const
{
    if (!lpRect)
        return;
    *lpRect = RECT{0, 0, 0, 0};
    if (m_pImpl->hwnd)
        ::GetClientRect(m_pImpl->hwnd, lpRect);
}

// Returns the icon that WM_SETICON reports as previously set.
HICON CWnd::SetIcon(HICON hIcon, BOOL bBigIcon)
{
    if (!m_pImpl->hwnd)
        return nullptr;
    return reinterpret_cast<HICON>(::SendMessageA(m_pImpl->hwnd, WM_SETICON, bBigIcon ? ICON_BIG : ICON_SMALL,
                                                  reinterpret_cast<LPARAM>(hIcon)));
}

HICON CWnd::GetIcon(BOOL bBigIcon) const
{
    if (!m_pImpl->hwnd)
        return nullptr;
    return reinterpret_cast<HICON>(::SendMessageA(m_pImpl->hwnd, WM_GETICON, bBigIcon ? ICON_BIG : ICON_SMALL, 0));
}

// With bRevert the default menu is restored, the cached wrapper is dropped and null is returned.
// Otherwise the single CMenu wrapper is reused and pointed at the current handle.
CMenu* CWnd::GetSystemMenu(BOOL bRevert)
{
    HWND self = m_pImpl->hwnd;
    if (!self)
        return nullptr;
    CMenu* result = nullptr;
    afx::win32::RunOnWindowThread(self, [&] {
        if (bRevert) {
            ::GetSystemMenu(self, TRUE);
            m_pImpl->systemMenu.reset();
            return;
        }
        HMENU menu = ::GetSystemMenu(self, FALSE);
        if (!menu)
            return;
        if (!m_pImpl->systemMenu)
            m_pImpl->systemMenu = std::make_unique<CMenu>();
        AfxBackend::MenuImpl(*m_pImpl->systemMenu).menu = menu;
        result = m_pImpl->systemMenu.get();
    });
    return result;
}

// Returns 0 without a live window; a missing caption falls back to the application name or an
// empty string.
int CWnd::MessageBox(LPCSTR lpszText, LPCSTR lpszCaption, UINT nType)
{
    if (!m_pImpl->hwnd || !::IsWindow(m_pImpl->hwnd))
        return 0;
    if (!lpszCaption) {
        const CWinApp* app = AfxGetApp();
        lpszCaption = app && app->m_pszAppName ? app->m_pszAppName : "";
    }
    // From a worker thread too: the system keeps the box modal over its owner.
    return ::MessageBoxA(m_pImpl->hwnd, lpszText ? lpszText : "", lpszCaption, nType);
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    return m_pImpl->hwnd ? ::SendMessageA(m_pImpl->hwnd, message, wParam, lParam) : 0;
}

// The exchange runs on the window's thread. The result is FALSE when there is no window or when
// the exchange marked a failure.
BOOL CWnd::UpdateData(BOOL bSaveAndValidate)
{
    HWND self = m_pImpl->hwnd;
    if (!self)
        return FALSE;
    BOOL ok = FALSE;
    afx::win32::RunOnWindowThread(self, [&] {
        CDataExchange dx(this, bSaveAndValidate);
        AfxBackend::Exchange(*this, dx);
        ok = dx.Failed() ? FALSE : TRUE;
    });
    return ok;
}

// Binds this wrapper to control nID of a dialog. The result is TRUE if the control is newly bound
// or already bound to this wrapper. It is FALSE if another wrapper holds the control or this
// wrapper already holds a window.
BOOL CWnd::SubclassDlgItem(UINT nID, CWnd* pParent)
{
    CDialog* dialog = pParent ? DialogOf(pParent) : nullptr;
    HWND parent = pParent ? AfxBackend::Hwnd(*pParent) : nullptr;
    if (!dialog || !parent)
        return FALSE;
    BOOL ok = FALSE;
    afx::win32::RunOnWindowThread(parent, [&] {
        HWND control = ::GetDlgItem(parent, static_cast<int>(nID));
        if (!control)
            return;
        CDialogImpl& impl = AfxBackend::DialogImpl(*dialog);
        for (CWnd* wnd : impl.bound) {
            if (AfxBackend::Hwnd(*wnd) == control) {
                ok = wnd == this ? TRUE : FALSE; // bound already: fine for us, refused for another
                return;
            }
        }
        if (m_pImpl->hwnd)
            return; // this wrapper holds another control
        m_pImpl->hwnd = control;
        // The list does not own the wrapper; Detach only clears its handle.
        impl.bound.push_back(this);
        ok = TRUE;
    });
    return ok;
}

// Forwards to the procedure replaced at subclassing when there is one, so the dialog manager still
// handles the message; otherwise DefWindowProcA.
LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!m_pImpl->hwnd)
        return 0;
    if (m_pImpl->previousProc)
        return ::CallWindowProcA(m_pImpl->previousProc, m_pImpl->hwnd, message, wParam, lParam);
    return ::DefWindowProcA(m_pImpl->hwnd, message, wParam, lParam);
}
