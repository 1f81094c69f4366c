// What the Qt backend keeps behind the API's opaque pointers, and the one
// door (AfxBackend) through which it reaches the classes' internals.
#pragma once

#include "platform/framework/afx.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <vector>

class AfxDialogHost;

class CWndImpl {
public:
    QPointer<QWidget> widget; // null while no window is attached
};

struct AfxMenuItem {
    bool separator = false;
    UINT id = 0;
    QString text;
    bool enabled = true;
};

class CMenuImpl {
public:
    std::vector<AfxMenuItem> items; // what the application appended
};

class CDialogImpl {
public:
    UINT templateId = 0;
    bool indirect = false;
    std::vector<std::uint8_t> indirectTemplate;

    QPointer<AfxDialogHost> host;
    bool running = false; // inside DoModal
    bool ended = false;   // EndDialog was called during this run
    INT_PTR result = 0;

    CMenu systemMenu;
    // Wrappers GetDlgItem made for controls nobody bound; they live as long as the window.
    std::vector<std::unique_ptr<CWnd>> temporaries;
};

struct AfxBackend {
    static CWndImpl& WndImpl(const CWnd& wnd) { return *wnd.m_pImpl; }
    static CDialogImpl& DialogImpl(const CDialog& dialog) { return *dialog.m_pDialogImpl; }
    static CMenuImpl& MenuImpl(const CMenu& menu) { return *menu.m_pImpl; }
    static QWidget* Widget(const CWnd& wnd) { return wnd.m_pImpl->widget.data(); }

    static LRESULT Dispatch(CWnd& wnd, UINT message, WPARAM wParam, LPARAM lParam)
    {
        return wnd.WindowProc(message, wParam, lParam);
    }
    static void SetAppName(CWinApp& app, std::string name)
    {
        app.m_appName = std::move(name);
        app.m_pszAppName = app.m_appName.c_str();
    }
};
