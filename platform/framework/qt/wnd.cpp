// CWnd on Qt. Every public method runs on the GUI thread (see gui_thread.h).
#include "platform/framework/qt/backend.h"
#include "platform/framework/qt/dialog_host.h"
#include "platform/framework/qt/gui_thread.h"
#include "platform/framework/qt/icons.h"
#include "platform/framework/qt/message_box.h"
#include "platform/framework/qt/widget_props.h"
#include "platform/framework/qt/widget_text.h"

#include <algorithm>
#include <cstring>

using afx::qt::RunOnGui;

namespace {

// Null when wnd has no widget or its widget is not an AfxDialogHost, as for plain controls.
AfxDialogHost* HostOf(const CWnd& wnd)
{
    return dynamic_cast<AfxDialogHost*>(AfxBackend::Widget(wnd));
}

} // namespace

CWnd::CWnd()
    : m_pImpl(std::make_unique<CWndImpl>())
{
}

CWnd::~CWnd()
{
    // A wrapper that dies while its control lives must not stay bound to it.
    RunOnGui([&] {
        // A wrapper clears the binding only while it still points at itself, so it never undoes
        // another wrapper's binding.
        if (QWidget* widget = m_pImpl->widget; widget && afx::qt::BoundWnd(widget) == this)
            afx::qt::SetBoundWnd(widget, nullptr);
    });
}

void CWnd::SetWindowText(LPCSTR lpszString)
{
    RunOnGui([&] {
        // A null string sets an empty text; without a widget nothing changes.
        if (QWidget* widget = m_pImpl->widget)
            afx::qt::SetWidgetText(widget, lpszString ? lpszString : "");
    });
}

void CWnd::GetWindowText(CString& rString) const
{
    std::string text;
    RunOnGui([&] {
        if (const QWidget* widget = m_pImpl->widget)
            text = afx::qt::WidgetText(widget);
    });
    // The text is left empty when no widget is attached.
    rString = CString(std::move(text));
}

// The copy is cut to nMaxCount - 1 bytes plus the terminator, and the count excludes the
// terminator. For example, "Hello" with nMaxCount 4 copies "Hel" and returns 3.
int CWnd::GetWindowText(LPSTR lpszStringBuf, int nMaxCount) const
{
    if (!lpszStringBuf || nMaxCount <= 0)
        return 0;
    CString text;
    GetWindowText(text);
    const int copied = std::min(text.GetLength(), nMaxCount - 1);
    std::memcpy(lpszStringBuf, text.GetString(), static_cast<std::size_t>(copied));
    lpszStringBuf[copied] = '\0';
    return copied;
}

int CWnd::GetWindowTextLength() const
{
    CString text;
    GetWindowText(text);
    // The length is counted in bytes of whatever GetWindowText returns: the stored bytes, or UTF-8
    // once the user has edited the text.
    return text.GetLength();
}

BOOL CWnd::EnableWindow(BOOL bEnable)
{
    BOOL wasDisabled = FALSE;
    RunOnGui([&] {
        if (QWidget* widget = m_pImpl->widget) {
            // Reports whether the widget was disabled before this call; without a widget the
            // result is FALSE.
            wasDisabled = widget->isEnabled() ? FALSE : TRUE;
            widget->setEnabled(bEnable != FALSE);
        }
    });
    return wasDisabled;
}

BOOL CWnd::IsWindowEnabled() const
{
    BOOL enabled = FALSE;
    RunOnGui([&] {
        if (const QWidget* widget = m_pImpl->widget)
            enabled = widget->isEnabled() ? TRUE : FALSE;
    });
    return enabled;
}

BOOL CWnd::IsIconic() const
{
    BOOL iconic = FALSE;
    RunOnGui([&] {
        // window() makes a control report the state of its top-level window.
        if (const QWidget* widget = m_pImpl->widget)
            iconic = widget->window()->isMinimized() ? TRUE : FALSE;
    });
    return iconic;
}

int CWnd::GetDlgCtrlID() const
{
    int id = 0;
    RunOnGui([&] {
        // Top-level windows report 0, and so do controls that have no id property.
        if (const QWidget* widget = m_pImpl->widget; widget && !widget->isWindow())
            id = afx::qt::ControlId(widget);
    });
    return id;
}

// A control is looked up in this order: its bound wrapper, then an existing temporary wrapper,
// then a new one. Repeated calls therefore return the same pointer. Temporaries are owned by the
// dialog's list, and the lookup needs a host that has a dialog.
CWnd* CWnd::GetDlgItem(int nID) const
{
    CWnd* found = nullptr;
    RunOnGui([&] {
        AfxDialogHost* host = HostOf(*this);
        if (!host || !host->Dialog())
            return;
        QWidget* control = host->FindControl(nID);
        if (!control)
            return;
        if (CWnd* bound = afx::qt::BoundWnd(control)) {
            found = bound;
            return;
        }
        auto& temporaries = AfxBackend::DialogImpl(*host->Dialog()).temporaries;
        for (const auto& wrapper : temporaries) {
            if (AfxBackend::Widget(*wrapper) == control) {
                found = wrapper.get();
                return;
            }
        }
        // The new wrapper is not bound to the control, so SubclassDlgItem can still bind a
        // different wrapper to it later.
        auto wrapper = std::make_unique<CWnd>();
        AfxBackend::WndImpl(*wrapper).widget = control;
        found = wrapper.get();
        temporaries.push_back(std::move(wrapper));
    });
    return found;
}

// The rectangle is zeroed first so that a wrapper without a widget gets an empty one; left and top
// are always 0.
void CWnd::GetClientRect(LPRECT lpRect) const
{
    if (!lpRect)
        return;
    *lpRect = RECT{0, 0, 0, 0};
    RunOnGui([&] {
        if (const QWidget* widget = m_pImpl->widget)
            *lpRect = RECT{0, 0, widget->width(), widget->height()};
    });
}

HICON CWnd::SetIcon(HICON hIcon, BOOL bBigIcon)
{
    HICON previous = nullptr;
    RunOnGui([&] {
        QWidget* widget = m_pImpl->widget;
        if (!widget || !widget->isWindow())
            return;
        // The big and small icons are kept apart so each call returns its own previous icon, yet
        // the window shows whichever icon was set last.
        const char* property = bBigIcon ? "afxBigIcon" : "afxSmallIcon";
        previous = reinterpret_cast<HICON>(widget->property(property).value<quintptr>());
        widget->setProperty(property, QVariant::fromValue(reinterpret_cast<quintptr>(hIcon)));
        // Qt keeps one icon per window with every size in it.
        widget->setWindowIcon(afx::qt::ToQIcon(hIcon));
    });
    return previous;
}

HICON CWnd::GetIcon(BOOL bBigIcon) const
{
    HICON icon = nullptr;
    RunOnGui([&] {
        if (const QWidget* widget = m_pImpl->widget; widget && widget->isWindow())
            icon =
                reinterpret_cast<HICON>(widget->property(bBigIcon ? "afxBigIcon" : "afxSmallIcon").value<quintptr>());
    });
    return icon;
}

CMenu* CWnd::GetSystemMenu(BOOL bRevert)
{
    CMenu* menu = nullptr;
    RunOnGui([&] {
        AfxDialogHost* host = HostOf(*this);
        if (!host || !host->Dialog())
            return;
        CMenu& systemMenu = AfxBackend::DialogImpl(*host->Dialog()).systemMenu;
        // Reverting clears the items added to the dialog's menu and returns null.
        if (bRevert) {
            AfxBackend::MenuImpl(systemMenu).items.clear();
            return;
        }
        menu = &systemMenu;
    });
    return menu;
}

int CWnd::MessageBox(LPCSTR lpszText, LPCSTR lpszCaption, UINT nType)
{
    int result = 0;
    RunOnGui([&] {
        QWidget* widget = m_pImpl->widget;
        // The owner is gone: nothing to be modal over, and nobody to answer.
        if (!widget)
            return;
        const CWinApp* app = AfxGetApp();
        // Without a caption the application name is used, and without that an empty string.
        const char* caption = lpszCaption ? lpszCaption : (app && app->m_pszAppName ? app->m_pszAppName : "");
        result = afx::qt::ShowMessageBox(widget->window(), this, lpszText ? lpszText : "", caption, nType);
    });
    return result;
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = 0;
    RunOnGui([&] {
        // WindowProc runs only while a widget is attached; otherwise the result is 0.
        if (m_pImpl->widget)
            result = WindowProc(message, wParam, lParam);
    });
    return result;
}

BOOL CWnd::UpdateData(BOOL bSaveAndValidate)
{
    BOOL ok = FALSE;
    RunOnGui([&] {
        // bSaveAndValidate sets the direction of the exchange; a failed exchange makes the result
        // FALSE.
        CDataExchange exchange(this, bSaveAndValidate);
        DoDataExchange(&exchange);
        ok = exchange.Failed() ? FALSE : TRUE;
    });
    return ok;
}

BOOL CWnd::SubclassDlgItem(UINT nID, CWnd* pParent)
{
    BOOL bound = FALSE;
    RunOnGui([&] {
        if (!pParent)
            return;
        AfxDialogHost* host = HostOf(*pParent);
        QWidget* control = host ? host->FindControl(static_cast<int>(nID)) : nullptr;
        if (!control)
            return;
        // Binding the same control twice succeeds and changes nothing.
        if (m_pImpl->widget == control) {
            bound = TRUE;
            return;
        }
        // One wrapper per control, one control per wrapper.
        if (m_pImpl->widget || afx::qt::BoundWnd(control))
            return;
        m_pImpl->widget = control;
        afx::qt::SetBoundWnd(control, this);
        bound = TRUE;
    });
    return bound;
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM)
{
    QWidget* widget = m_pImpl->widget;
    AfxDialogHost* host = HostOf(*this);
    switch (message) {
    case WM_SYSCOMMAND:
        // The low four bits of wParam are masked off, so SC_CLOSE with any of them set still
        // closes.
        switch (wParam & 0xFFF0) {
        case SC_CLOSE:
            // WM_CLOSE goes back through WindowProc, so the window's own handling sees it before
            // reaching the default below.
            return WindowProc(WM_CLOSE, 0, 0);
        case SC_MINIMIZE:
            if (widget)
                widget->showMinimized();
            return 0;
        case SC_RESTORE:
            if (widget)
                widget->showNormal();
            return 0;
        default:
            return 0;
        }
    case WM_CLOSE:
        // A dialog's close is its Cancel.
        if (host)
            return WindowProc(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        return 0;
    case WM_PAINT:
        if (host)
            host->RequestDefaultPaint();
        return 0;
    default:
        return 0;
    }
}
