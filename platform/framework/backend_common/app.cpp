// The application object's registration, the entry point and the
// process-wide lookups, the same for every backend. Run(), LoadIcon() and
// what the entry point runs in (StartGuiRun) are the backend's.
#include "platform/framework/afx_app.h"
#include "platform/framework/backend_common/gui_run.h"
#include "platform/framework/backend_common/message_box_icon.h"

#include "platform/framework/portable/trace.h"

#include <atomic>
#include <memory>

namespace {

// One application object per process, as the program declares it.
std::atomic<CWinApp*> g_app{nullptr};

} // namespace

CWinApp::CWinApp(LPCSTR lpszAppName)
{
    if (lpszAppName) {
        m_appName = lpszAppName;
        m_pszAppName = m_appName.c_str();
    }
    CWinApp* expected = nullptr;
    if (!g_app.compare_exchange_strong(expected, this))
        AFX_TRACE("CWinApp: a second application object is ignored\n");
}

CWinApp::~CWinApp()
{
    CWinApp* expected = this;
    g_app.compare_exchange_strong(expected, nullptr);
}

BOOL CWinApp::InitInstance()
{
    return TRUE;
}

int CWinApp::ExitInstance()
{
    return 0;
}

void CWinApp::OnHelp()
{
}

BEGIN_MESSAGE_MAP(CWinApp, CCmdTarget)
END_MESSAGE_MAP()

CWinApp* AfxGetApp()
{
    return g_app.load();
}

int AfxWinMain(int argc, char** argv)
{
    const std::unique_ptr<afx::GuiRun> gui = afx::StartGuiRun(argc, argv);
    CWinApp* app = AfxGetApp();
    if (!app) {
        AFX_TRACE("AfxWinMain: the program has no application object\n");
        return 1;
    }
    if (argv != nullptr)
        app->m_arguments.assign(argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0));
    if (!app->InitInstance())
        return app->ExitInstance();
    return app->Run();
}

CWnd* AfxGetMainWnd()
{
    CWinApp* app = AfxGetApp();
    return app ? app->m_pMainWnd : nullptr;
}

UINT afx::WithDefaultIcon(UINT nType)
{
    if ((nType & MB_ICONMASK) != 0)
        return nType;
    switch (nType & MB_TYPEMASK) {
    case MB_OK:
    case MB_OKCANCEL:
        return nType | MB_ICONEXCLAMATION;
    case MB_YESNO:
    case MB_YESNOCANCEL:
        return nType | MB_ICONQUESTION;
    default:
        return nType;
    }
}
