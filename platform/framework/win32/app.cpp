// The application object's run loop, the entry point and the process-wide functions on Win32.
#include "platform/framework/win32/backend.h"
#include "platform/framework/backend_common/gui_run.h"
#include "platform/framework/backend_common/message_box_icon.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>

namespace {

std::atomic<DWORD> g_guiThread{0};

std::string ExecutableBaseName()
{
    char path[MAX_PATH + 1] = {};
    const DWORD length = ::GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string name(path, length <= MAX_PATH ? length : 0);
    const std::size_t slash = name.find_last_of("\\/:");
    if (slash != std::string::npos)
        name.erase(0, slash + 1);
    const std::size_t dot = name.find_last_of('.');
    if (dot != std::string::npos && dot > 0)
        name.erase(dot);
    return name;
}

bool HasWindow(const CWnd* wnd)
{
    return wnd && AfxBackend::Hwnd(*wnd) && ::IsWindow(AfxBackend::Hwnd(*wnd));
}

// Serves this thread's messages (and other threads' SendMessage calls to its
// windows) while `busy` holds; the system sends those only while we look.
bool Pump(const std::function<bool()>& busy, DWORD timeoutMs)
{
    const ULONGLONG start = ::GetTickCount64();
    while (busy()) {
        DWORD slice = 10; // `busy` may change with no message to wake us
        if (timeoutMs != AFX_PUMP_FOREVER) {
            const ULONGLONG elapsed = ::GetTickCount64() - start;
            if (elapsed >= timeoutMs)
                return false;
            slice = static_cast<DWORD>(std::min<ULONGLONG>(slice, timeoutMs - elapsed));
        }
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, slice, QS_ALLINPUT);
        MSG msg{};
        while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {
                // Leave it for the loop that owns the thread.
                ::PostQuitMessage(static_cast<int>(msg.wParam));
                return false;
            }
            HWND top = msg.hwnd ? ::GetAncestor(msg.hwnd, GA_ROOT) : nullptr;
            if (top && ::IsDialogMessageA(top, &msg))
                continue;
            ::TranslateMessage(&msg);
            ::DispatchMessageA(&msg);
        }
    }
    return true;
}

} // namespace

namespace afx::win32 {

DWORD GuiThreadId()
{
    return g_guiThread.load();
}

} // namespace afx::win32

int CWinApp::Run()
{
    Pump([this] { return HasWindow(m_pMainWnd); }, AFX_PUMP_FOREVER);
    return ExitInstance();
}

HICON CWinApp::LoadIcon(UINT nIDResource) const
{
    return ::LoadIconA(::GetModuleHandleA(nullptr), MAKEINTRESOURCEA(nIDResource));
}

HINSTANCE AfxGetInstanceHandle()
{
    return ::GetModuleHandleA(nullptr);
}

HINSTANCE AfxGetResourceHandle()
{
    return ::GetModuleHandleA(nullptr);
}

int AfxMessageBox(LPCSTR lpszText, UINT nType, UINT)
{
    nType = afx::WithDefaultIcon(nType);
    const CWinApp* app = AfxGetApp();
    const CWnd* main = AfxGetMainWnd();
    HWND owner = HasWindow(main) && ::IsWindowVisible(AfxBackend::Hwnd(*main)) ? AfxBackend::Hwnd(*main) : nullptr;
    const char* caption = app && app->m_pszAppName ? app->m_pszAppName : "";
    return ::MessageBoxA(owner, lpszText ? lpszText : "", caption, nType);
}

std::unique_ptr<afx::GuiRun> afx::StartGuiRun(int&, char**)
{
    // The thread the windows belong to: AfxPumpWhile serves them only there.
    g_guiThread.store(::GetCurrentThreadId());
    if (CWinApp* app = AfxGetApp(); app && !app->m_pszAppName)
        AfxBackend::SetAppName(*app, ExecutableBaseName());
    return std::make_unique<GuiRun>();
}

BOOL AfxPumpWhile(const std::function<bool()>& busy, DWORD dwTimeoutMs)
{
    if (!busy || ::GetCurrentThreadId() != g_guiThread.load())
        return FALSE;
    return Pump(busy, dwTimeoutMs) ? TRUE : FALSE;
}
