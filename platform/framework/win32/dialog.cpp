// CDialog on Win32: the system's dialog manager builds the window from the
// template (dialog units, font, control classes); we subclass it so every
// message passes through the message map before the dialog's default.
#include "platform/framework/win32/backend.h"
#include "platform/framework/portable/trace.h"

#include <cstring>

namespace {

// Carries a std::function to the window's thread (see RunOnWindowThread).
UINT RunMessage()
{
    // The id is registered on the first call and kept in a function-local static; every caller
    // that registers the same string gets the same id.
    static const UINT message = ::RegisterWindowMessageA("AfxWin32RunOnWindowThread");
    return message;
}

// DialogProc stores the pointer in the window's user data at WM_INITDIALOG, and Detach clears it;
// any other window gives null.
CDialog* DialogOfWindow(HWND hwnd)
{
    return reinterpret_cast<CDialog*>(::GetWindowLongPtrA(hwnd, GWLP_USERDATA));
}

// Undoes the attachment. Bound control wrappers lose their handles (the list only points to them),
// temporaries are destroyed, and the cached system-menu wrapper is dropped. The saved procedure
// and empty user data are then restored, so later messages no longer reach this object.
void Detach(CDialog& dialog)
{
    CWndImpl& wnd = AfxBackend::WndImpl(dialog);
    CDialogImpl& impl = AfxBackend::DialogImpl(dialog);
    for (CWnd* control : impl.bound)
        AfxBackend::WndImpl(*control).hwnd = nullptr;
    impl.bound.clear();
    impl.temporaries.clear();
    wnd.systemMenu.reset();
    // With no window attached there is nothing to restore, for example when the destructor runs
    // after WM_NCDESTROY has already detached.
    if (wnd.hwnd) {
        ::SetWindowLongPtrA(wnd.hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(wnd.previousProc));
        ::SetWindowLongPtrA(wnd.hwnd, GWLP_USERDATA, 0);
    }
    wnd.hwnd = nullptr;
    wnd.previousProc = nullptr;
}

// The dialog procedure proper: only WM_INITDIALOG is ours; everything after it
// comes through SubclassProc, and what reaches here is left to the default.
INT_PTR CALLBACK DialogProc(HWND hwnd, UINT message, WPARAM, LPARAM lParam)
{
    if (message != WM_INITDIALOG)
        return FALSE;
    // This is the `this` pointer DoModal passes as the creation parameter.
    auto* dialog = reinterpret_cast<CDialog*>(lParam);
    if (!dialog)
        return TRUE;
    CWndImpl& wnd = AfxBackend::WndImpl(*dialog);
    // The handle and user data are set before subclassing, so SubclassProc finds the dialog for
    // the very first message it receives.
    wnd.hwnd = hwnd;
    ::SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(dialog));
    // SetWindowLongPtrA returns the old procedure; it is kept so CWnd::DefWindowProc can forward
    // to it and Detach can restore it.
    wnd.previousProc = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&afx::win32::SubclassProc)));
    // InitDialog's return value becomes the WM_INITDIALOG result.
    return AfxBackend::InitDialog(*dialog);
}

} // namespace

namespace afx::win32 {

LRESULT CALLBACK SubclassProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    CDialog* dialog = DialogOfWindow(hwnd);
    if (!dialog)
        return ::DefWindowProcA(hwnd, message, wParam, lParam);
    // lParam points to a std::function owned by a caller blocked in SendMessageA, so the function
    // stays alive while it runs here on the window's thread.
    if (message == RunMessage() && lParam) {
        (*reinterpret_cast<const std::function<void()>*>(lParam))();
        return 0;
    }
    // WM_NCDESTROY is the window's last message: handlers see it first, then Detach runs, so
    // nothing afterwards reaches this object.
    if (message == WM_NCDESTROY) {
        const LRESULT result = AfxBackend::Dispatch(*dialog, message, wParam, lParam);
        Detach(*dialog);
        return result;
    }
    return AfxBackend::Dispatch(*dialog, message, wParam, lParam);
}

// Chooses where to run the action. An unknown owner (0) or the current thread runs it directly. A
// control on another thread is reached through its parent dialog. Our own dialog on another thread
// receives the message itself. Example: a worker passes a control's handle;
// DialogOfWindow(control) is null, the parent is a dialog, so the parent's thread runs the action.
void RunOnWindowThread(HWND hwnd, const std::function<void()>& action)
{
    const DWORD owner = ::GetWindowThreadProcessId(hwnd, nullptr);
    if (owner == 0 || owner == ::GetCurrentThreadId() || !DialogOfWindow(hwnd)) {
        // Same thread, or a window that is not one of our dialogs (a control:
        // its dialog is reached through the parent).
        HWND parent = ::GetParent(hwnd);
        if (owner != 0 && owner != ::GetCurrentThreadId() && parent && DialogOfWindow(parent)) {
            ::SendMessageA(parent, RunMessage(), 0, reinterpret_cast<LPARAM>(&action));
            return;
        }
        action();
        return;
    }
    ::SendMessageA(hwnd, RunMessage(), 0, reinterpret_cast<LPARAM>(&action));
}

} // namespace afx::win32

// DoModal loads this template id as a resource unless InitModalIndirect has been called.
CDialog::CDialog(UINT nIDTemplate, CWnd* pParentWnd)
    : m_pParentWnd(pParentWnd)
    , m_pDialogImpl(std::make_unique<CDialogImpl>())
{
    m_pDialogImpl->templateId = nIDTemplate;
}

CDialog::CDialog()
    : m_pDialogImpl(std::make_unique<CDialogImpl>())
{
}

// Detaches only while still attached, so the window never points at a destroyed object.
CDialog::~CDialog()
{
    if (AfxBackend::WndImpl(*this).hwnd)
        Detach(*this);
}

BOOL CDialog::InitModalIndirect(std::span<const std::uint8_t> dialogTemplate, CWnd* pParentWnd)
{
    if (dialogTemplate.empty() || m_pDialogImpl->running)
        return FALSE;
    // Rounds the size up to whole DWORDs to get aligned storage, zero-filled. Example: 10 bytes
    // gives (10+3)/4 = 3 DWORDs, whose last two bytes stay zero.
    m_pDialogImpl->indirectTemplate.assign((dialogTemplate.size() + sizeof(DWORD) - 1) / sizeof(DWORD), 0);
    std::memcpy(m_pDialogImpl->indirectTemplate.data(), dialogTemplate.data(), dialogTemplate.size());
    m_pDialogImpl->indirect = true;
    m_pParentWnd = pParentWnd;
    return TRUE;
}

INT_PTR CDialog::DoModal()
{
    if (m_pDialogImpl->running)
        return -1;
    // The owner is the parent's window; failing that, the main window, but never this dialog's
    // own.
    HWND owner = m_pParentWnd ? AfxBackend::Hwnd(*m_pParentWnd) : nullptr;
    if (!owner) {
        CWnd* main = AfxGetMainWnd();
        if (main && main != this)
            owner = AfxBackend::Hwnd(*main);
    }
    HINSTANCE module = ::GetModuleHandleA(nullptr);
    const LPARAM self = reinterpret_cast<LPARAM>(this);
    // The flag stays set across the blocking modal call, so a nested DoModal or InitModalIndirect
    // is refused meanwhile.
    m_pDialogImpl->running = true;
    INT_PTR result = -1;
    if (m_pDialogImpl->indirect) {
        const auto* data = reinterpret_cast<LPCDLGTEMPLATEA>(m_pDialogImpl->indirectTemplate.data());
        result = ::DialogBoxIndirectParamA(module, data, owner, DialogProc, self);
    } else {
        result = ::DialogBoxParamA(module, MAKEINTRESOURCEA(m_pDialogImpl->templateId), owner, DialogProc, self);
    }
    m_pDialogImpl->running = false;
    if (result == -1)
        AFX_TRACE("CDialog::DoModal: the dialog could not be created (error %lu)\n", ::GetLastError());
    return result;
}

// Without a window this does nothing; otherwise DoModal's dialog call returns with nResult.
void CDialog::EndDialog(int nResult)
{
    HWND hwnd = AfxBackend::Hwnd(*this);
    if (hwnd)
        ::EndDialog(hwnd, nResult);
}
