// The application object's run loop, the entry point and the process-wide functions on Qt.
#include "platform/framework/qt/backend.h"
#include "platform/framework/qt/gui_thread.h"
#include "platform/framework/qt/icons.h"
#include "platform/framework/qt/message_box.h"
#include "platform/framework/qt/session.h"

#include "platform/framework/backend_common/gui_run.h"
#include "platform/framework/backend_common/message_box_icon.h"

#include <QFileInfo>

namespace afx::qt {

GuiSession::GuiSession(int& argc, char** argv)
{
    if (!QApplication::instance())
        m_app = std::make_unique<QApplication>(argc, argv);
    // The program ends when InitInstance returns, not when a window closes.
    // Qt's quit would also end every modal loop still to come (QEventLoop
    // refuses to run after it), so it must never be triggered.
    QApplication::setQuitOnLastWindowClosed(false);
    if (CWinApp* app = AfxGetApp(); app && !app->m_pszAppName)
        AfxBackend::SetAppName(*app, ExecutableBaseName());
}

GuiSession::~GuiSession() = default;

std::string ExecutableBaseName()
{
    QString path = QCoreApplication::applicationFilePath();
    if (path.isEmpty() && !QCoreApplication::arguments().isEmpty())
        path = QCoreApplication::arguments().front();
    return QFileInfo(path).completeBaseName().toStdString();
}

} // namespace afx::qt

int CWinApp::Run()
{
    afx::qt::PumpWhile([this] { return m_pMainWnd && AfxBackend::Widget(*m_pMainWnd); }, AFX_PUMP_FOREVER);
    return ExitInstance();
}

HICON CWinApp::LoadIcon(UINT nIDResource) const
{
    return afx::qt::LoadIconResource(nIDResource);
}

HINSTANCE AfxGetInstanceHandle()
{
    return nullptr;
}
HINSTANCE AfxGetResourceHandle()
{
    return nullptr;
}

int AfxMessageBox(LPCSTR lpszText, UINT nType, UINT)
{
    nType = afx::WithDefaultIcon(nType);
    int result = 0;
    afx::qt::RunOnGui([&] {
        const CWinApp* app = AfxGetApp();
        CWnd* main = AfxGetMainWnd();
        QWidget* owner = main ? AfxBackend::Widget(*main) : nullptr;
        if (owner && !owner->isVisible()) {
            owner = nullptr;
            main = nullptr;
        }
        const char* caption = app && app->m_pszAppName ? app->m_pszAppName : "";
        result = afx::qt::ShowMessageBox(owner ? owner->window() : nullptr, main, lpszText ? lpszText : "", caption,
                                         nType);
    });
    return result;
}

namespace afx {

std::unique_ptr<GuiRun> StartGuiRun(int& argc, char** argv)
{
    struct QtRun final : GuiRun {
        QtRun(int& argc, char** argv)
            : session(argc, argv)
        {
        }
        qt::GuiSession session;
    };
    return std::make_unique<QtRun>(argc, argv);
}

} // namespace afx

BOOL AfxPumpWhile(const std::function<bool()>& busy, DWORD dwTimeoutMs)
{
    return afx::qt::PumpWhile(busy, dwTimeoutMs) ? TRUE : FALSE;
}

extern "C" BOOL WINAPI InitCommonControlsEx(const INITCOMMONCONTROLSEX* init)
{
    // Qt's widgets need no registration; the call only checks its argument.
    return init && init->dwSize == sizeof(INITCOMMONCONTROLSEX) ? TRUE : FALSE;
}

extern "C" int WINAPI GetSystemMetrics(int index)
{
    switch (index) {
    case SM_CXICON:
    case SM_CYICON:
        return 32;
    case SM_CXSMICON:
    case SM_CYSMICON:
        return 16;
    default:
        return 0;
    }
}
