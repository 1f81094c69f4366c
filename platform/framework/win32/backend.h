// What the Win32 backend keeps behind the API's opaque pointers, and the one
// door (AfxBackend) through which it reaches the classes' internals.
#pragma once

#include "platform/framework/afx.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class CWndImpl {
public:
    HWND hwnd = nullptr;            // null while no window is attached
    WNDPROC previousProc = nullptr; // the dialog class's procedure, for dialogs we subclass
    std::unique_ptr<CMenu> systemMenu;
};

class CMenuImpl {
public:
    HMENU menu = nullptr; // the window's own copy of its system menu
};

class CDialogImpl {
public:
    UINT templateId = 0;
    bool indirect = false;
    // DLGTEMPLATE data must be DWORD aligned; a DWORD vector guarantees it.
    std::vector<DWORD> indirectTemplate;
    bool running = false;
    // Wrappers bound to this dialog's controls, detached when the window goes.
    std::vector<CWnd*> bound;
    // Wrappers GetDlgItem made for controls nobody bound; they live as long as the window.
    std::vector<std::unique_ptr<CWnd>> temporaries;
};

struct AfxBackend {
    static CWndImpl& WndImpl(const CWnd& wnd) { return *wnd.m_pImpl; }
    static CDialogImpl& DialogImpl(const CDialog& dialog) { return *dialog.m_pDialogImpl; }
    static CMenuImpl& MenuImpl(const CMenu& menu) { return *menu.m_pImpl; }
    static HWND Hwnd(const CWnd& wnd) { return wnd.m_pImpl->hwnd; }
    static LRESULT Dispatch(CWnd& wnd, UINT message, WPARAM wParam, LPARAM lParam)
    {
        return wnd.WindowProc(message, wParam, lParam);
    }
    static BOOL InitDialog(CDialog& dialog) { return dialog.OnInitDialog(); }
    static void Exchange(CWnd& wnd, CDataExchange& dx) { wnd.DoDataExchange(&dx); }
    static void SetAppName(CWinApp& app, std::string name)
    {
        app.m_appName = std::move(name);
        app.m_pszAppName = app.m_appName.c_str();
    }
};

namespace afx::win32 {

// Runs `action` on the thread of `hwnd` (at once when it is this thread) and
// returns when it is done. Other threads wait through SendMessage, which the
// window's thread serves in its message loop and while it pumps.
void RunOnWindowThread(HWND hwnd, const std::function<void()>& action);

// The procedure of subclassed dialogs: every message through CWnd::WindowProc.
LRESULT CALLBACK SubclassProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// The thread that runs the framework (AfxWinMain), 0 before it starts.
DWORD GuiThreadId();

} // namespace afx::win32
